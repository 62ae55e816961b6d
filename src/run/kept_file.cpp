#include "run/kept_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/errors.hpp"

namespace tmx {

namespace fs = std::filesystem;

fs::path written_path(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  if (ec) return fs::path(name).lexically_normal();
  // A link whose target does not exist yet is not followed by weakly_canonical,
  // but opening it for writing creates that target: follow it here. The bound
  // stops a loop of links, which no open can pass either.
  for (int hops = 0; hops < 40; ++hops) {
    const fs::path w = fs::weakly_canonical(p, ec);
    if (ec) return p.lexically_normal();
    if (!fs::is_symlink(fs::symlink_status(w, ec))) return w;
    const fs::path target = fs::read_symlink(w, ec);
    if (ec) return w;
    p = target.is_absolute() ? target : w.parent_path() / target;
  }
  return p.lexically_normal();
}

namespace {

constexpr std::size_t BUFFER = 1 << 16;

std::string reason(int err) { return std::strerror(err); }

}  // namespace

DescriptorBuf::DescriptorBuf() : buf_(BUFFER) { setp(buf_.data(), buf_.data() + buf_.size()); }

bool DescriptorBuf::drain() {
  const char* p = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  while (left > 0 && error_ == 0) {
    const ssize_t n = fd_ < 0 ? (errno = EBADF, -1) : ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  setp(buf_.data(), buf_.data() + buf_.size());
  return error_ == 0;
}

int DescriptorBuf::overflow(int c) {
  if (!drain()) return traits_type::eof();
  if (c != traits_type::eof()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuf::sync() { return drain() ? 0 : -1; }

std::streamsize DescriptorBuf::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !drain()) break;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize k = room < n - done ? room : n - done;
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
    pbump(static_cast<int>(k));
    done += k;
  }
  return done;
}

KeptFile::KeptFile(std::string name, std::string path)
    : name_(std::move(name)), path_(std::move(path)) {}

KeptFile::~KeptFile() { discard(); }

void KeptFile::open() {
  target_ = written_path(path_);
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw FileError(name_ + ": is a folder, not a file");
    if (!S_ISREG(st.st_mode)) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) throw FileError(name_ + ": cannot open for writing: " + reason(errno));
      direct_ = true;
      buf_.set_fd(fd_);
      return;
    }
    // The earlier file's own protection holds, though a rename could pass it.
    if (::access(target_.c_str(), W_OK) != 0)
      throw FileError(name_ + ": cannot open for writing: " + reason(errno));
    earlier_ = true;
  }
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a named one beside the earlier file instead.
    for (int k = 0; fd_ < 0 && k < 100; ++k) {
      named_temp_ = folder / ("." + target_.filename().string() + ".new-" +
                              std::to_string(::getpid()) + (k ? "-" + std::to_string(k) : ""));
      fd_ = ::open(named_temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) named_temp_.clear();
  }
  if (fd_ < 0)
    throw FileError(name_ + ": cannot open for writing (a new file beside it): " + reason(errno));
  if (earlier_) {
    // The new file is the earlier one's successor: same permissions, and the
    // same owner where the run may give it (a root run in a user's folder).
    [[maybe_unused]] const int owned = ::fchown(fd_, st.st_uid, st.st_gid);
    ::fchmod(fd_, st.st_mode & 07777);
  }
  buf_.set_fd(fd_);
}

bool KeptFile::finish() {
  if (fd_ < 0) return !failed();
  os_.flush();
  if (buf_.error() != 0) return false;
  // A file system may report a full disk only when the data reach it.
  if (!direct_ && ::fsync(fd_) != 0 && errno != EINVAL) finish_error_ = errno;
  return !failed();
}

void KeptFile::commit() {
  if (fd_ < 0) return;
  if (direct_) {
    close_fd();
    return;
  }
  fs::path from = named_temp_;
  if (from.empty()) {
    // An unnamed file gets a name beside the earlier one, which it then replaces.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int k = 0; k < 100; ++k) {
      from =
          target_.parent_path() / ("." + target_.filename().string() + ".new-" +
                                   std::to_string(::getpid()) + (k ? "-" + std::to_string(k) : ""));
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, from.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      // Without /proc the descriptor itself is linked, which needs the right to.
      if (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, from.c_str(), AT_EMPTY_PATH) == 0) break;
      if (errno != EEXIST) {
        const int err = errno;
        close_fd();
        throw FileError(name_ + ": the new file could not be put in place: " + reason(err) +
                        (earlier_ ? "; the earlier " + name_ + " is kept as it was" : ""));
      }
    }
  }
  if (::rename(from.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(from.c_str());
    named_temp_.clear();
    close_fd();
    throw FileError(name_ + ": the new file could not be put in place: " + reason(err) +
                    (earlier_ ? "; the earlier " + name_ + " is kept as it was" : ""));
  }
  named_temp_.clear();
  close_fd();
}

void KeptFile::discard() {
  if (fd_ < 0) return;
  if (!named_temp_.empty()) ::unlink(named_temp_.c_str());
  named_temp_.clear();
  close_fd();
}

void KeptFile::close_fd() {
  buf_.set_fd(-1);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool KeptFile::failed() const { return buf_.error() != 0 || finish_error_ != 0; }

std::string KeptFile::failure() const {
  const int err = buf_.error() != 0 ? buf_.error() : finish_error_;
  return name_ + ": write failed after " + std::to_string(buf_.written()) +
         " bytes: " + reason(err);
}

}  // namespace tmx
