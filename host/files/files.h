// The file layer: every file the program reads or writes on the host is opened here, with the
// same rules for every option and every source.
//   - What a path names is looked at first (links followed): a regular file, a folder, a FIFO, a
//     device, a socket, or nothing. A message that names a file carries the system's reason.
//   - An input is a regular file only: anything else is refused, named as what it is, before
//     anything could block on it or read without end; its size is checked against a limit before
//     it is read, and the reading stops past the limit whatever the size said.
//   - An output that is a regular file, or is not there yet, is written under a temporary name in
//     the same folder and renamed into place only when it is complete: a failed or stopped output
//     leaves what was there before. Anything else (a device, a FIFO, standard output "-") is
//     written in place and is never deleted or replaced. A folder is refused.
//   - Every wait on an output (a FIFO nobody reads yet, a pipe that is full) ends when SIGINT,
//     SIGTERM or SIGHUP arrives; a reader that closes its end of a stream stops the run as well.
//   - Two outputs that are one file, or an output that is one of the run's inputs, are found by
//     the file's identity (its device and inode, or the folder and name it will have).
// Standard C++ and POSIX only: this is below everything that reads or writes files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

enum class Kind { Missing, Regular, Folder, Fifo, CharDevice, BlockDevice, Socket, Unknown };

struct Look {
  Kind kind = Kind::Missing;
  int error = 0;              // errno of the look when kind is Missing or Unknown
  uint64_t device = 0, inode = 0;
  uint64_t size = 0;          // a regular file's
  uint64_t deviceNumber = 0;  // a device's own (st_rdev)
};

// What the path names, links followed. Missing only for a path where nothing is (ENOENT, ENOTDIR);
// any other failure (a link loop, a folder that may not be entered, a name too long) is Unknown.
Look look(const std::string& path);
// "a folder", "a FIFO", "a device", "a socket", "a file".
const char* kindName(Kind kind);
// The system's text for an errno value.
std::string reason(int error);
// "16 MB", "512 KB", "100 bytes".
std::string sizeText(uint64_t bytes);
// The name standard output "-" is shown as in messages.
std::string shownName(const std::string& path);

// --- inputs ---------------------------------------------------------------------------------

enum class ReadStatus { Read, Missing, Failed };
// Reads a whole regular file of at most maxBytes. Missing (with error "... is missing") only when
// nothing is at the path; Failed with a message naming the path and the reason: "x is a FIFO, not
// a file", "x is larger than 16 MB", "cannot read x (Permission denied)".
ReadStatus readWhole(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error);
bool readWhole(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);
// What readWhole checks before it reads (what the path is, and its size), without opening it.
ReadStatus checkInput(const std::string& path, uint64_t maxBytes, std::string& error);

// --- outputs --------------------------------------------------------------------------------

class Output {
 public:
  Output() = default;
  ~Output();  // an output never finished is abandoned
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // "-" is standard output. A FIFO without a reader is waited for, until a stop signal.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  // Writes everything or keeps the first failure (later writes are skipped).
  bool write(const void* data, size_t bytes);
  // Whether writeAt() can go back: a file written under a temporary name, or standard output
  // when it is a regular file.
  bool seekable() const { return seekable_; }
  // Writes at a place from the output's start (for a header finished at the end).
  bool writeAt(uint64_t offset, const void* data, size_t bytes);
  // Moves where write() writes, as lseek() from the output's start; -1 when it cannot.
  int64_t seek(int64_t offset, int whence);
  int64_t size() const;  // what a seekable output holds; -1 otherwise
  bool failed() const { return !error_.empty(); }
  const std::string& failure() const { return error_; }
  // Flushes and closes; a temporary is renamed into place. False with the first failure.
  bool finish(std::string& error);
  // Closes; a temporary is removed, what the path named before is left as it was.
  void abandon();
  const std::string& path() const { return path_; }
  // The file the bytes go to now: the temporary name, or the path itself when written in place.
  const std::string& writingTo() const { return temporary_.empty() ? target_ : temporary_; }

 private:
  bool fail(const std::string& what, int error);
  int fd_ = -1;
  bool ownsFd_ = false;
  bool stream_ = false;     // written with waits that a stop ends (a FIFO, a device, a pipe)
  bool seekable_ = false;
  uint64_t start_ = 0;      // where the output began in the file (standard output)
  std::string path_;        // as given
  std::string target_;      // what the temporary becomes
  std::string temporary_;   // empty: written in place
  std::string error_;
};

// One whole output at once (a text, a picture), through Output.
bool writeWhole(const std::string& path, const void* data, size_t bytes, std::string& error);
bool writeWhole(const std::string& path, const std::string& bytes, std::string& error);

// A folder given for outputs: there (or made, with its parents), and written into. False with
// the reason. When mustBeEmpty, one that holds anything is refused.
bool prepareFolder(const std::string& path, bool mustBeEmpty, const std::string& forWhat, std::string& error);
// A folder that is there and may be written into.
bool writableFolder(const std::string& path, std::string& error);

// --- identity -------------------------------------------------------------------------------

// The file a path names, or will name once written: its device and inode, or (not there yet) its
// folder's with its name. "-" is standard output's. Two paths of one identity are one file.
struct Identity {
  bool known = false;
  uint64_t device = 0, inode = 0;
  std::string name;  // a file not there yet: its name in the folder (device, inode)
  bool nullDevice = false;  // /dev/null: any number of outputs may go there
  bool operator==(const Identity& o) const {
    return known && o.known && device == o.device && inode == o.inode && name == o.name;
  }
};
Identity identify(const std::string& path);
// Whether the path (there or not) lies in the folder or below it.
bool isInside(const std::string& path, const std::string& folder);

// --- stopping -------------------------------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP ask the run to stop (a second one ends the program at once), and
// interrupt any wait on an output; SIGPIPE is taken as the write error it stands for.
void catchStopSignals();
// The signal that asked the run to stop (0: none); SIGPIPE when a stream's reader went away.
int stopSignal();
void requestStop(int signal);
// Forgets a stop (for a process that runs the layer many times over, as the fuzzers do).
void clearStop();
// Flushes standard output and checks it: false with the reason when anything written to it was
// lost (a full disk, a closed pipe).
bool finishStandardOutput(std::string& error);
// The reason a write to standard output through stdio failed, kept for finishStandardOutput.
void noteStandardOutputError(int error);

}  // namespace files
