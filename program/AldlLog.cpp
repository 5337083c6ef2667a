// The traffic log: received data as text (.alg), raw replies (.alb) or a full
// trace (anything else).  Every write goes straight to the file.
#include "Aldl.h"
#include "TraceReader.h"

#include "Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace {

const char CRLF[] = "\r\n";

} // namespace

bool TAldl::OpenLog(const std::string &name)
{
    // The earlier log is closed first, so a refused or failed open leaves no log open rather than
    // the old one.
    CloseLog();

    const auto mode = static_cast<uint8_t>(LogKindOf(name));

    // Opened without O_CREAT, so success means the file already exists. Nothing is cut yet:
    // truncation waits for the second open, after the user agrees. With no Host to ask, an
    // existing file is kept and the result is false.
    const int probe = platform::Open(name, O_RDWR);
    if (probe >= 0) {
        platform::Close(probe);
        const bool replace = Host && Host->AskYesNo("Log file...", "File " + name +
                                                                       " already exists. Do you want to replace it?");
        if (!replace) {
            LogFileName.clear();
            return false;
        }
    }

    const int fd = platform::Open(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        // Saved at once, because building the message or calling the host may change errno.
        const int err = errno;
        if (Host)
            Host->ShowMessage("Can't create log file: " + name + ". Error: " + std::to_string(err) +
                              (err == EBUSY ? " (in use by another program)" : ""));
        LogFileName.clear();
        return false;
    }
    LogFile = fd;
    LogMode = mode;
    LogFileName = name;
    return true;
}

void TAldl::CloseLog()
{
    if (LogFileName.empty())
        return;
    // The members are reset before the close, so a close that throws still leaves the log marked
    // closed.
    const int fd = LogFile;
    LogFile = -1;
    const std::string name = LogFileName;
    LogFileName.clear();
    if (fd >= 0 && platform::Close(fd) != 0 && errno != EINTR)
        throw std::system_error(errno, std::system_category(), "Can't close log file " + name);
}

void TAldl::WriteLog(std::string_view text)
{
    if (LogFileName.empty() || text.empty())
        return;
    // A write may take only part of the text; the loop goes on from the first unwritten byte and
    // repeats an interrupted call.
    std::size_t done = 0;
    while (done < text.size()) {
        const long w = platform::Write(LogFile, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::system_category(), "Can't write to log file " + LogFileName);
        }
        done += static_cast<std::size_t>(w);
    }
}

void TAldl::LogExchange()
{
    if (LogFileName.empty())
        return;
    switch (LogMode) {
    case 0:
        WriteLog(DataText() + CRLF);
        break;
    case 1:
        // A ReplyLen of zero or below writes nothing, and a longer one is capped at AldlBufSize.
        if (ReplyLen > 0)
            WriteLog(std::string_view(reinterpret_cast<const char *>(ReplyBuf),
                                      static_cast<std::size_t>(std::min(ReplyLen, AldlBufSize))));
        break;
    default:
        WriteLog("Send: " + SentText() + CRLF);
        WriteLog("Recv: " + RecvText() + CRLF);
        break;
    }
}

void TAldl::LogError(const std::string &message)
{
    // Only the full trace records failures; text and raw logs go on with the next good reply.
    if (LogFileName.empty() || LogMode != 2)
        return;
    WriteLog("Sent: " + SentText() + CRLF);
    WriteLog("Error: " + message + CRLF);
    WriteLog("Echo: " + EchoText() + CRLF);
    WriteLog("Head: " + HeadText() + CRLF);
    WriteLog("Data: " + DataText() + CRLF);
    WriteLog("CSum: " + CSumText() + CRLF);
}
