// Output files: temporary name, write-through of symbolic links, cleanup on
// signals, and TIFF client procedures that remember why a write failed.
#include "output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli.h"

namespace {

// The temporary file a signal must remove; a fixed buffer, since the
// handler may use only async-signal-safe calls.
char gPendingTemp[PATH_MAX + 32];
volatile sig_atomic_t gPending = 0;

void onSignal(int sig)
{
    if (gPending)
        unlink(gPendingTemp);
    _exit(128 + sig);
}

void setPending(const std::string &temp)
{
    gPending = 0;
    if (temp.size() < sizeof gPendingTemp) {
        memcpy(gPendingTemp, temp.c_str(), temp.size() + 1);
        gPending = 1;
    }
}

/* The file a path names once symbolic links are followed; the path itself
 * when it is not a link (or does not exist yet). */
std::string resolveTarget(const std::string &path)
{
    std::string target = path;
    struct stat st;
    for (int hops = 0; hops < 40 && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
         hops++) {
        char link[PATH_MAX];
        ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0)
            break;
        std::string next(link, size_t(n));
        size_t slash = target.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = target.substr(0, slash + 1) + next;
        target = next;
    }
    return target;
}

}  // namespace

/* The client procedures of the output's TIFF handle. */
struct OutputProcs {
    static OutputFile *self(void *data) { return static_cast<OutputFile *>(data); }
    static int64_t read(void *data, void *buffer, int64_t size)
    {
        OutputFile *o = self(data);
        ssize_t n = o->failed() || size < 0 ? -1 : ::read(o->fd_, buffer, size_t(size));
        if (n < 0 && !o->failed())
            o->errno_ = errno;
        return int64_t(n);
    }
    static int64_t write(void *data, void *buffer, int64_t size)
    {
        return size >= 0 && self(data)->write(buffer, size_t(size)) ? size : -1;
    }
    static uint64_t seek(void *data, uint64_t offset, int whence)
    {
        // Relative seeks carry a signed distance in the unsigned offset.
        off_t to = off_t(int64_t(offset));
        off_t at = lseek(self(data)->fd_, to, whence);
        return at < 0 ? UINT64_MAX : uint64_t(at);
    }
    static uint64_t size(void *data)
    {
        struct stat st;
        return fstat(self(data)->fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
    }
    static int close(void *) { return 0; }  // the OutputFile closes its descriptor
};

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    target_ = resolveTarget(path_);
    temp_ = target_ + ".tmp-" + std::to_string(getpid());
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (created_ && !committed_)
        unlink(temp_.c_str());
    gPending = 0;
    muteMessagesOf(nullptr);
}

bool OutputFile::create()
{
    unlink(temp_.c_str());  // a left-over of an earlier run with the same process id
    // Named before it exists, so that no signal can land between the two.
    setPending(temp_);
    fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        gPending = 0;
        fail("%s: cannot create: %s", path_.c_str(), strerror(errno));
        return false;
    }
    created_ = true;
    struct stat st;
    if (stat(target_.c_str(), &st) == 0)
        fchmod(fd_, st.st_mode & 07777);  // an existing file keeps its permissions
    return true;
}

TIFFHandle *OutputFile::openTiff(const char *mode)
{
    if (!create())
        return nullptr;
    return TIFFClientOpenBig(path_.c_str(), mode, this, OutputProcs::read, OutputProcs::write,
                             OutputProcs::seek, OutputProcs::close, OutputProcs::size, nullptr,
                             nullptr);
}

bool OutputFile::write(const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0 && !failed()) {
        ssize_t done = ::write(fd_, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            errno_ = done < 0 ? errno : ENOSPC;
            muteMessagesOf(this);  // the library's follow-up messages add nothing
            return false;
        }
        p += done;
        n -= size_t(done);
    }
    return !failed();
}

void OutputFile::report(const char *where)
{
    if (reported_ || !failed())
        return;
    reported_ = true;
    fail("%s: %s: cannot write: %s", path_.c_str(), where, strerror(errno_));
}

bool OutputFile::commit()
{
    if (failed()) {
        report("closing");
        return false;
    }
    if (fd_ < 0 || ::close(fd_) != 0) {
        fail("%s: cannot write: %s", path_.c_str(), strerror(errno));
        fd_ = -1;
        return false;
    }
    fd_ = -1;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        fail("%s: cannot rename into place: %s", path_.c_str(), strerror(errno));
        unlink(temp_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}

void installSignalCleanup()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}
