#pragma once

#include <QString>

namespace lvtest {

// A tmpfs of a few megabytes mounted at a folder: a disk a test fills to the
// last byte without filling the machine's. Mounting needs the right to mount:
// root, or root of a user namespace of its own (runInOwnMountNamespace).
// Unmounted by the destructor.
class TinyDisk
{
public:
    TinyDisk(const QString &folder, int megabytes);
    ~TinyDisk();
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }
    // Fills the disk with a file of its own until a write fails for want of
    // space; makeRoom() takes the file away again.
    bool fill();
    void makeRoom();

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// For main() of a test that mounts: where this process may not mount, runs
// the test again inside a user and mount namespace of its own (unshare -Urm),
// where it may, and returns its exit code through `exitCode` (true). False:
// go on here (mounting works, or no namespace could be had).
bool runInOwnMountNamespace(int argc, char **argv, int *exitCode);

} // namespace lvtest
