#pragma once
// An output file that takes the place of the earlier file of its name only
// when the run ends. Its bytes go to a new file in the same folder (unnamed
// where the file system allows, so a killed run leaves nothing behind), which
// is given the earlier file's permissions and owner and is then renamed over
// it. A run that cannot write, or is killed, leaves the earlier file as it was.
// A device or a pipe (a report sent to /dev/null) is written as it stands.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tmx {

// The file that opening `name` for writing would reach: symbolic links are
// followed, also one whose target does not exist yet.
std::filesystem::path written_path(const std::string& name);

// Writes to a file descriptor, counting the bytes that reached the file and
// keeping the reason of the first failure.
class DescriptorBuf : public std::streambuf {
 public:
  DescriptorBuf();
  void set_fd(int fd) { fd_ = fd; }
  std::uint64_t written() const { return written_; }
  int error() const { return error_; }  // errno of the failed write, 0 when none failed

 protected:
  int overflow(int c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool drain();
  int fd_ = -1;
  std::vector<char> buf_;
  std::uint64_t written_ = 0;
  int error_ = 0;
};

class KeptFile {
 public:
  KeptFile(std::string name, std::string path);
  ~KeptFile();
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  const std::string& name() const { return name_; }
  std::ostream& stream() { return os_; }
  bool is_open() const { return fd_ >= 0; }
  bool had_earlier() const { return earlier_; }

  // Makes the new file; FileError when it cannot be made, the earlier file
  // untouched.
  void open();
  // Flushes the new file to the disk; false when a write failed.
  bool finish();
  // The new file takes the earlier one's place; FileError when it cannot.
  void commit();
  // The new file is dropped; the earlier one stays.
  void discard();

  // Whether a write failed, and the message saying which file and after how
  // many bytes: "HEADS.TMX: write failed after 65536 bytes: No space left on device".
  bool failed() const;
  std::string failure() const;

 private:
  void close_fd();
  std::string name_;  // as typed, for messages
  std::string path_;  // in the run's folder
  std::filesystem::path target_;
  std::filesystem::path named_temp_;  // when the file system has no unnamed files
  DescriptorBuf buf_;
  std::ostream os_{&buf_};
  int fd_ = -1;
  bool direct_ = false;   // a device or a pipe, written as it stands
  bool earlier_ = false;  // an earlier regular file is there
  int finish_error_ = 0;
};

}  // namespace tmx
