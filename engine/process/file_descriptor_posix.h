#pragma once

#include <unistd.h>

// An open POSIX file descriptor, closed at the end of its owner's life.
class FileDescriptor {
public:
    explicit FileDescriptor(int open_fd = -1) : fd(open_fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }
    void reset() {
        if (fd != -1) ::close(fd);
        fd = -1;
    }

private:
    int fd;
};
