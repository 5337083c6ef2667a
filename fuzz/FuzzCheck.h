/*
 * Tests a condition and, when it is false, prints the place, the condition and a printf-style
 * message to stderr, then aborts the process.
 */
#pragma once
// A failed check ends the run with a message; libFuzzer then saves the input.

#include <cstdio>
#include <cstdlib>

// The do/while makes a call one statement, so it can stand unbraced before an else; message
// arguments are evaluated only on failure.
#define FUZZ_CHECK(cond, ...)                                                   \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__,       \
                         __LINE__, #cond);                                      \
            std::fprintf(stderr, __VA_ARGS__);                                  \
            std::fputc('\n', stderr);                                           \
            std::abort();                                                       \
        }                                                                       \
    } while (0)
