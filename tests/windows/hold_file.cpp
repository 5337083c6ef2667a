// hold_file PATH...: holds each PATH open for writing, as an image viewer or a
// virus scanner would (others may read it, not delete or replace it), says
// HELD on standard output, and lets go when standard input ends.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    for (int i = 1; i < argc; ++i)
        if (CreateFileW(argv[i], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr) ==
            INVALID_HANDLE_VALUE) {
            std::printf("cannot open: %lu\n", GetLastError());
            return 1;
        }
    std::printf("HELD\n");
    std::fflush(stdout);
    char c;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
    }
    return 0;   // (the files are let go as the process ends)
}
