/*
 * Reads whole files up to a size limit, writes outputs that replace their target when complete,
 * tells what a path names, and keeps the process's stop flag. An Output goes through open(),
 * write() or writeAt(), then finish(); the first failure is kept in error_, later writes are
 * refused, and finish() reports it. Regular files are normally built under a temporary name and
 * renamed by finish(), while abandon() removes what was not finished. Devices and FIFOs are
 * written in place, in waits that look at quovel_stop_signal, which the signal handler and
 * requestStop() set.
 */
#include "host/files/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

// The stop a signal asked for, one for the whole process: the video module carries its own copy
// of this layer, and the program exports this one variable (see CMakeLists.txt), so that the
// module's waits end at the same signal as the program's.
extern "C" {
// Zero means no stop; otherwise it holds a signal's number, from the handler or from
// requestStop(). The type is one that a handler may store to while other code reads it.
__attribute__((visibility("default"))) volatile std::sig_atomic_t quovel_stop_signal = 0;
}

namespace files {
namespace {
namespace fs = std::filesystem;

Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return Kind::Regular;
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISFIFO(mode)) return Kind::Fifo;
  if (S_ISCHR(mode)) return Kind::CharDevice;
  if (S_ISBLK(mode)) return Kind::BlockDevice;
  if (S_ISSOCK(mode)) return Kind::Socket;
  return Kind::Unknown;
}

Look lookAt(const struct stat& st) {
  Look l;
  l.kind = kindOf(st.st_mode);
  l.device = st.st_dev;
  l.inode = st.st_ino;
  // Other kinds report 0, since st_size is meaningful as a length of contents for a regular file.
  l.size = l.kind == Kind::Regular ? static_cast<uint64_t>(st.st_size) : 0;
  l.deviceNumber = st.st_rdev;
  return l;
}

// Compares device numbers rather than paths, so another node or a link for the same device is
// recognised too.
bool isNullDevice(const struct stat& st) {
  struct stat null {};
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

// Gives a folder that can be passed to stat() or put before a name: "a/b.wav" gives "a", "/b.wav"
// gives "/", and a bare "b.wav" gives ".".
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path ending in a slash gives an empty name, which identify() turns down.
std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Does nothing but store the number, because little else is allowed inside a signal handler; the
// waiting loops find it through stopSignal().
extern "C" void onStopSignal(int signal) { quovel_stop_signal = signal; }

void pause(int milliseconds) {
  // The nanosecond field must stay below one second, so the argument must be under 1000: 20 gives
  // 20,000,000 ns. A signal may end the sleep early, which suits a caller that then looks at the
  // stop flag.
  struct timespec t {0, milliseconds * 1'000'000L};
  ::nanosleep(&t, nullptr);
}

// Shared by both readWhole() forms. The path is checked by name first, for a clear message, then
// the opened descriptor is checked again, because the name may point to something else by then. On
// failure bytes is left empty; an empty file is a success with no bytes.
template <class Bytes>
ReadStatus readInto(const std::string& path, uint64_t maxBytes, Bytes& bytes, std::string& error) {
  bytes.clear();
  ReadStatus checked = checkInput(path, maxBytes, error);
  if (checked != ReadStatus::Read) return checked;
  // Non-blocking, so that a FIFO put in the file's place since the look cannot hold the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int e = errno;
    error = "cannot read " + path + " (" + reason(e) + ")";
    return e == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "cannot read " + path + " (" + reason(errno) + ")";
    ::close(fd);
    return ReadStatus::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + " is " + kindName(kindOf(st.st_mode)) + ", not a file";
    return ReadStatus::Failed;
  }
  const std::string tooLarge = path + " is larger than " + sizeText(maxBytes);
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    error = tooLarge;
    return ReadStatus::Failed;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The size said is not trusted: the reading stops one chunk past the limit.
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      error = "cannot read " + path + " (" + reason(errno) + ")";
      ::close(fd);
      bytes.clear();
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    // Tested before the chunk is added, so bytes does not grow past the limit even if the file
    // grows while it is read. A file of exactly maxBytes passes.
    if (bytes.size() + static_cast<uint64_t>(n) > maxBytes) {
      ::close(fd);
      bytes.clear();
      error = tooLarge;
      return ReadStatus::Failed;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return ReadStatus::Read;
}
}  // namespace

// Follows links, so a link to nothing is Missing, and open() needs lstat() to tell it from a name
// that is not there.
Look look(const std::string& path) {
  struct stat st {};
  if (path.empty()) return Look{Kind::Missing, ENOENT};
  if (::stat(path.c_str(), &st) == 0) return lookAt(st);
  Look l;
  l.error = errno;
  // ENOTDIR arises when a part of the path before the last is not a folder; nothing can be there,
  // so it counts as missing. Other errors, such as a folder that may not be searched, leave the
  // kind Unknown with the error set.
  l.kind = l.error == ENOENT || l.error == ENOTDIR ? Kind::Missing : Kind::Unknown;
  return l;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Folder: return "a folder";
    case Kind::Fifo: return "a FIFO";
    case Kind::CharDevice:
    case Kind::BlockDevice: return "a device";
    case Kind::Socket: return "a socket";
    case Kind::Regular: return "a file";
    case Kind::Missing: return "missing";
    case Kind::Unknown: break;
  }
  return "not a file";
}

std::string reason(int error) { return std::strerror(error); }

// Uses a larger unit only when it divides exactly, so that a limit is not misstated: 8,388,608
// gives "8 MB", 1,572,864 gives "1536 KB" and 1,536 stays "1536 bytes".
std::string sizeText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string shownName(const std::string& path) { return path == "-" ? "standard output" : path; }

// Decides from the path alone, without opening it, so a FIFO or a device is turned down without
// being touched. Read here means that the file may be read, not that it was.
ReadStatus checkInput(const std::string& path, uint64_t maxBytes, std::string& error) {
  Look l = look(path);
  if (l.kind == Kind::Missing) {
    error = "cannot read " + path + " (" + reason(l.error ? l.error : ENOENT) + ")";
    return ReadStatus::Missing;
  }
  if (l.kind == Kind::Unknown && l.error) {
    error = "cannot read " + path + " (" + reason(l.error) + ")";
    return ReadStatus::Failed;
  }
  if (l.kind != Kind::Regular) {
    error = path + " is " + kindName(l.kind) + ", not a file";
    return ReadStatus::Failed;
  }
  if (l.size > maxBytes) {
    error = path + " is larger than " + sizeText(maxBytes);
    return ReadStatus::Failed;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    error = "cannot read " + path + " (" + reason(errno) + ")";
    return ReadStatus::Failed;
  }
  return ReadStatus::Read;
}

ReadStatus readWhole(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error) {
  return readInto(path, maxBytes, bytes, error);
}

bool readWhole(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error) {
  return readInto(path, maxBytes, bytes, error) == ReadStatus::Read;
}

// --- outputs --------------------------------------------------------------------------------

Output::~Output() { abandon(); }

// Keeps the first failure, as later ones tend to follow from it. An error of 0 leaves out the
// reason in brackets. The result is false so that callers can return it directly.
bool Output::fail(const std::string& what, int error) {
  if (error_.empty()) error_ = what + " " + shownName(path_) + (error ? " (" + reason(error) + ")" : "");
  return false;
}

// Chooses among three ways to write: standard output as it was handed over, a temporary file
// beside a regular or new target, or the path itself for devices, FIFOs and links to nothing.
// Failures here go to the caller's error, not to error_.
bool Output::open(const std::string& path, std::string& error) {
  // An output still open from before is dropped unfinished, so its temporary file goes before the
  // fields are set anew.
  abandon();
  path_ = path;
  error_.clear();
  stream_ = seekable_ = ownsFd_ = false;
  start_ = 0;
  temporary_.clear();
  target_ = path;
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      fd_ = -1;
      return error = "cannot write standard output (" + reason(errno) + ")", false;
    }
    // A regular file on standard output may already hold text from an earlier command, so its
    // position becomes offset 0 for writeAt(), seek() and size(). In append mode it counts as not
    // seekable, because writes go to the end whatever the position, and on Linux pwrite() does so
    // too.
    off_t at = S_ISREG(st.st_mode) && !(::fcntl(fd_, F_GETFL) & O_APPEND) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    seekable_ = at >= 0;
    start_ = seekable_ ? static_cast<uint64_t>(at) : 0;
    stream_ = !S_ISREG(st.st_mode);
    return true;
  }
  Look l = look(path);
  if (l.kind == Kind::Folder) return error = path + " is a folder, not a file", false;
  if (l.kind == Kind::Unknown) return error = "cannot write " + path + " (" + reason(l.error) + ")", false;
  struct stat self {};
  const bool link = ::lstat(path.c_str(), &self) == 0 && S_ISLNK(self.st_mode);
  // A link to nothing is left out here: realpath() could not resolve it, and renaming over it
  // would replace the link itself.
  if (l.kind == Kind::Regular || (l.kind == Kind::Missing && !link)) {
    // Written beside its final name, renamed into place at the end; a link is followed to its file.
    if (link) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return error = "cannot write " + path + " (" + reason(errno) + ")", false;
      target_ = real;
      std::free(real);
    }
    // A hidden name beside it (a short one for a name near the system's longest).
    const std::string own = nameOf(target_);
    // The temporary file is in the target's own folder because rename() cannot cross file systems.
    // For "/tmp/out.wav" the pattern is "/tmp/.out.wav.XXXXXX", and mkostemp() writes the name it
    // chose over the X's, hence the writable buffer.
    std::string name = folderOf(target_) + "/." + (own.size() > 200 ? std::string("quovel") : own) + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
      // Kept at once, since access() below can change errno before the message is made.
      int e = errno;
      // A file that may be written where nothing may be made beside it is written in place.
      if (l.kind == Kind::Regular && (e == EACCES || e == EPERM) && ::access(target_.c_str(), W_OK) == 0) {
        fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return error = "cannot write " + path + " (" + reason(errno) + ")", false;
        fd_ = fd;
        // temporary_ stays empty on this path, so finish() has nothing to rename and abandon()
        // nothing to remove.
        ownsFd_ = seekable_ = true;
        return true;
      }
      return error = "cannot write " + path + " (" + reason(e) + ")", false;
    }
    temporary_ = buffer.data();
    // The file keeps the mode it had; a new one gets the usual mode for a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp() makes the file readable by its owner alone, so the mode must be set by hand. With
    // a mask of 022, 0666 becomes 0644.
    mode_t mode = 0666 & ~mask;
    struct stat before {};
    if (l.kind == Kind::Regular && ::stat(target_.c_str(), &before) == 0) mode = before.st_mode & 07777;
    ::fchmod(fd, mode);
    fd_ = fd;
    ownsFd_ = seekable_ = true;
    return true;
  }
  // Anything else is written in place: opened without blocking (a FIFO waits for its reader,
  // until a stop signal), never truncated, created or removed.
  bool told = false;
  for (;;) {
    int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (l.kind == Kind::Missing) flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;  // a link to nothing yet
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd >= 0) {
      fd_ = fd;
      ownsFd_ = true;
      // Marks devices and FIFOs for the polled writing in write(); the file just created takes
      // plain writes and may be gone back into.
      stream_ = l.kind != Kind::Missing;
      seekable_ = !stream_;  // a file made through a link to nothing yet, written from its start
      return true;
    }
    int e = errno;
    // A non-blocking open of a FIFO for writing fails with ENXIO while nobody has it open for
    // reading. Trying again every 20 ms, instead of blocking in open(), lets a stop signal end the
    // wait. The kind is checked because a device can give ENXIO for other reasons.
    if (e == ENXIO && l.kind == Kind::Fifo) {
      if (stopSignal()) return error = "stopped while waiting for a reader of " + path, false;
      if (!told) std::fprintf(stderr, "quovel: waiting for something to read %s (Ctrl-C stops)\n", path.c_str());
      told = true;
      pause(20);
      continue;
    }
    if (e == EINTR && !stopSignal()) continue;
    return error = "cannot write " + path + " (" + reason(e) + ")", false;
  }
}

// Loops until all bytes are taken, since one write() may take fewer. After a failure it returns
// false at once, so callers may ignore the result and learn of it from finish().
bool Output::write(const void* data, size_t bytes) {
  if (fd_ < 0 || !error_.empty()) return false;
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    if (stream_) {
      // A stream is written when it can take more, in pieces a pipe takes whole; a wait ends at
      // a stop signal.
      pollfd w{fd_, POLLOUT, 0};
      int r = ::poll(&w, 1, 100);
      // No room within 100 ms, or a signal during the wait: the stop flag is looked at and the
      // wait begins again. A closed reader does not end here, as poll() reports it as an event and
      // the write below then gives EPIPE.
      if (r <= 0) {
        if (r < 0 && errno != EINTR) return fail("cannot write", errno);
        if (stopSignal()) return fail("stopped while waiting to write", 0);
        continue;
      }
    }
    ssize_t n = ::write(fd_, p, stream_ ? std::min<size_t>(bytes, 4096) : bytes);
    if (n < 0) {
      int e = errno;
      if (e == EINTR || e == EAGAIN) {
        if (!stream_ && stopSignal() && e == EAGAIN) return fail("stopped while writing", 0);
        continue;
      }
      // Arrives as an error only while SIGPIPE is ignored, as catchStopSignals() sets it. The stop
      // is requested so that the rest of the program ends too, not just this output.
      if (e == EPIPE) {
        if (error_.empty()) error_ = "the reader of " + shownName(path_) + " closed it: the run ends here";
        requestStop(SIGPIPE);
        return false;
      }
      return fail("cannot write", e);
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// pwrite() leaves the file position alone, so a header can be filled in without disturbing where
// write() goes on. Offsets count from start_: with a start of 100, offset 4 lands on byte 104.
bool Output::writeAt(uint64_t offset, const void* data, size_t bytes) {
  if (fd_ < 0 || !error_.empty()) return false;
  if (!seekable_) return fail("cannot go back in", ESPIPE);
  const char* p = static_cast<const char*>(data);
  uint64_t at = start_ + offset;
  while (bytes > 0) {
    ssize_t n = ::pwrite(fd_, p, bytes, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write", errno);
    p += n;
    at += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// Only SEEK_SET needs start_ added, the other origins being places in the real file; the result is
// turned back in each case. With a start of 100, seeking to 40 goes to byte 140 and returns 40.
int64_t Output::seek(int64_t offset, int whence) {
  if (fd_ < 0 || !seekable_) return -1;
  if (whence == SEEK_SET) offset += static_cast<int64_t>(start_);
  off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return at < 0 ? -1 : at - static_cast<int64_t>(start_);
}

int64_t Output::size() const {
  struct stat st {};
  if (fd_ < 0 || !seekable_ || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size) - static_cast<int64_t>(start_);
}

// Closes before renaming, because close() can still report a failed write, and then the target
// must keep its old contents. Standard output is let go but not closed. With fd_ at -1, a later
// abandon() or destructor finds nothing to undo.
bool Output::finish(std::string& error) {
  if (fd_ >= 0) {
    if (ownsFd_ && ::close(fd_) != 0 && error_.empty()) fail("cannot write", errno);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporary_.empty()) {
      if (error_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot write", errno);
      if (!error_.empty()) ::unlink(temporary_.c_str());
      temporary_.clear();
    }
  }
  if (!error_.empty()) return error = error_, false;
  return true;
}

// Leaves error_ as it is and may be called repeatedly; the destructor and open() both rely on
// that.
void Output::abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool writeWhole(const std::string& path, const void* data, size_t bytes, std::string& error) {
  Output out;
  if (!out.open(path, error)) return false;
  // The result is not needed: a failure stays in out, and finish() then removes the temporary file
  // and reports it.
  out.write(data, bytes);
  return out.finish(error);
}

bool writeWhole(const std::string& path, const std::string& bytes, std::string& error) {
  return writeWhole(path, bytes.data(), bytes.size(), error);
}

bool writableFolder(const std::string& path, std::string& error) {
  Look l = look(path);
  if (l.kind == Kind::Missing) return error = "the folder " + path + " is not there (" + reason(l.error) + ")", false;
  if (l.kind == Kind::Unknown) return error = "cannot use the folder " + path + " (" + reason(l.error) + ")", false;
  if (l.kind != Kind::Folder) return error = path + " is " + kindName(l.kind) + ", not a folder", false;
  // Making an entry in a folder takes both write and search permission.
  if (::access(path.c_str(), W_OK | X_OK) != 0)
    return error = "cannot write into the folder " + path + " (" + reason(errno) + ")", false;
  return true;
}

// Creates missing parents as well. The new folder still goes through writableFolder(), since the
// mask can leave it without the permissions needed.
bool prepareFolder(const std::string& path, bool mustBeEmpty, const std::string& forWhat, std::string& error) {
  Look l = look(path);
  if (l.kind == Kind::Missing) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return error = "cannot create the folder " + path + " (" + reason(ec.value()) + ")", false;
    return writableFolder(path, error);
  }
  if (l.kind == Kind::Unknown) return error = "cannot use the folder " + path + " (" + reason(l.error) + ")", false;
  if (l.kind != Kind::Folder)
    return error = path + " is " + kindName(l.kind) + "; " + forWhat + (mustBeEmpty ? " needs a new or empty folder" : " needs a folder"), false;
  if (mustBeEmpty) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return error = "cannot read the folder " + path + " (" + reason(ec.value()) + ")", false;
    // The iterator skips "." and "..", so being at the end at once means empty; hidden files count
    // as contents.
    if (it != fs::directory_iterator())
      return error = path + " is not empty; " + forWhat + " writes only into a new or empty folder", false;
  }
  return writableFolder(path, error);
}

// --- identity -------------------------------------------------------------------------------

Identity identify(const std::string& path) {
  // An existing file is known by device and inode, whatever path leads to it. A file not made yet
  // is known by its folder's device and inode plus its name, so "x.wav" and "./x.wav" agree before
  // either exists.
  Identity id;
  struct stat st {};
  if (path == "-" ? ::fstat(STDOUT_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0) {
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.nullDevice = isNullDevice(st);
    return id;
  }
  if (errno != ENOENT) return id;
  std::string name = nameOf(path);
  if (name.empty() || name == "." || name == "..") return id;
  if (::stat(folderOf(path).c_str(), &st) != 0) return id;
  id.known = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.name = name;
  return id;
}

// Climbs from the resolved path to the root, comparing device and inode at each step, so links and
// other spellings do not matter. Parts that do not exist yet fail stat() and are passed over. The
// folder itself counts as inside.
bool isInside(const std::string& path, const std::string& folder) {
  struct stat f {};
  if (path == "-" || ::stat(folder.c_str(), &f) != 0 || !S_ISDIR(f.st_mode)) return false;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  for (;;) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && st.st_dev == f.st_dev && st.st_ino == f.st_ino) return true;
    if (!p.has_parent_path() || p.parent_path() == p) return false;
    p = p.parent_path();
  }
}

// --- stopping -------------------------------------------------------------------------------

void catchStopSignals() {
  struct sigaction a {};
  a.sa_handler = onStopSignal;
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_RESETHAND;  // no SA_RESTART: a blocked write returns; a second signal ends the program
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &a, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int stopSignal() { return quovel_stop_signal; }

void requestStop(int signal) {
  // An earlier signal is kept, so a pipe that closes during a stop does not hide what began it.
  if (!quovel_stop_signal) quovel_stop_signal = signal;
}

void clearStop() { quovel_stop_signal = 0; }

namespace {
int gStandardOutputError = 0;
}

void noteStandardOutputError(int error) {
  if (!gStandardOutputError) gStandardOutputError = error;
}

bool finishStandardOutput(std::string& error) {
  // Cleared so that an old error is not blamed: the stream's error flag can come from an earlier
  // write while this flush succeeds. The reason is then the one noted at the time, or the general
  // words if none was.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int e = gStandardOutputError ? gStandardOutputError : errno;
    return error = "cannot write standard output (" + (e ? reason(e) : std::string("some of what was written was lost")) + ")", false;
  }
  return true;
}

}  // namespace files
