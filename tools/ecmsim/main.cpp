// brivano-ecmsim: an ALDL engine control module on a pseudo-terminal.
#include "memory_image.h"
#include "options.h"
#include "port_map.h"
#include "pty.h"
#include "record.h"
#include "responder.h"
#include "server.h"
#include "stream_setup.h"

#include <iostream>
#include <optional>
#include <span>

using namespace ecmsim;

namespace {

// Scripts wait for these lines, so each goes out at once.
void say(const std::string& line)
{
    std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = parseOptions(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    } catch (const UsageError& e) {
        std::cerr << "brivano-ecmsim: " << e.what() << "\nTry brivano-ecmsim --help.\n";
        return 2;
    }
    // Help ends the run before a stream profile is read or a terminal opened.
    if (options.help) {
        std::cout << usageText();
        return 0;
    }

    std::unique_ptr<StreamSource> stream;
    try {
        // UsageError derives from std::runtime_error, so its handler has to stand first; the other
        // way round a bad command line would exit with 1 instead of 2.
        stream = makeStreamSource(options, std::cerr);
    } catch (const UsageError& e) {
        std::cerr << "brivano-ecmsim: " << e.what() << "\nTry brivano-ecmsim --help.\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "brivano-ecmsim: " << e.what() << "\n";
        return 1;
    }

    try {
        installStopSignals();
        MemoryImage image = options.imagePath.empty() ? MemoryImage::pattern() : MemoryImage::fromFile(options.imagePath);
        // The image is saved while main still owns it, as it is moved into the responder below,
        // and before READY, so a script that has seen READY finds the file written.
        if (!options.dumpPath.empty())
            image.save(options.dumpPath);

        PseudoTerminal pty;
        // Declared outside the if so that the entry lasts through the whole run; being newer than
        // pty, it is destroyed before the terminal it points to.
        std::optional<PortMapEntry> entry;
        if (options.port > 0) {
            entry.emplace(portMapFolder(), options.port, pty.slavePath(), options.force);
            if (!entry->replaced().empty())
                std::cerr << "brivano-ecmsim: replaced " << entry->path() << " (was " << entry->replaced() << ")\n";
        }
        Responder responder({options.id, options.base, options.echo, options.replyId}, std::move(image),
                            FaultScheduler(options.faults), std::move(stream));
        Server server(options, pty, responder, std::cerr);
        // The server gets a plain pointer, so the recorder has to live at this level, through both
        // run and drain.
        std::optional<Recorder> recorder;
        if (!options.recordPath.empty()) {
            recorder.emplace(options.recordPath, responder.stream().recordHeader(),
                             responder.stream().recordSeparator());
            server.record(&*recorder);
        }

        // SimProcess::waitReady expects these lines in this order.
        say("PTY " + pty.slavePath());
        if (entry)
            say("PORT " + entry->path());
        say("READY");

        // The counts are read only after run has returned.
        server.run();
        if (options.flood)
            say("SENT " + std::to_string(server.sentBytes()));
        else
            say("LOST " + std::to_string(server.lostRequests()));
        server.drain(2'000'000'000);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "brivano-ecmsim: " << e.what() << "\n";
        return 1;
    }
}
