// SPDX-License-Identifier: MIT
#include "safe_file.h"

#include "platform/pm_win.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {
namespace {

std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `path` to the file they finally name, which
// need not exist yet. Gives up after 40 links, like the kernel.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n < 0)
            return path;
        std::string link(buffer, static_cast<std::size_t>(n));
        if (link.empty() || link[0] == '/')
            path = link;
        else
            path = directoryOf(path) + "/" + link;
    }
    return path;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

SafeFile::SafeFile(std::string path) : path_(std::move(path)) {}

SafeFile::~SafeFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!temp_.empty())
        unlink(temp_.c_str());
}

bool SafeFile::open()
{
    if (path_.empty())
        return false;
    target_ = followLinks(path_);
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || access(target_.c_str(), W_OK) != 0))
        return false;
    return create(exists ? static_cast<int>(st.st_mode & 07777) : -1);
}

bool SafeFile::openForCopyOf(const std::string& source)
{
    if (path_.empty())
        return false;
    target_ = followLinks(path_);
    struct stat st {};
    if (stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return false;
    if (stat(source.c_str(), &st) != 0)
        return false;
    return create(static_cast<int>(st.st_mode & 07777));
}

bool SafeFile::create(int mode)
{
    std::string dir = directoryOf(target_);
    std::string base = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    temp_ = pattern;
    if (mode < 0) {
        mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<int>(0666 & ~mask);
    }
    fchmod(fd_, static_cast<mode_t>(mode));
    return true;
}

bool SafeFile::commit(std::string_view contents)
{
    if (fd_ < 0)
        return false;
    bool ok = writeAll(fd_, contents) && fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok || rename(temp_.c_str(), target_.c_str()) != 0)
        return false;
    temp_.clear();
    // Make the new name itself survive a power cut.
    int dirFd = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

bool makeBackup(const std::string& path, const std::string& backup)
{
    std::string old;
    SafeFile backupFile(backup);
    return readWholeFile(path, old) && backupFile.openForCopyOf(path) && backupFile.commit(old);
}

bool readWholeFile(const std::string& path, std::string& contents)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    contents.clear();
    char buffer[65536];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void showError(HWND owner, const std::string& caption, const char* format, const std::string& value)
{
    // The formats are the program's own, each with exactly one %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::string text = formatText(format, value.c_str());
#pragma GCC diagnostic pop
    showMessage(owner, caption, text);
}

void showMessage(HWND owner, const std::string& caption, const std::string& text)
{
    WinMessageBox(HWND_DESKTOP, owner, text.c_str(), caption.c_str(), 0, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace tw
