#pragma once

#include <QByteArray>
#include <QString>

namespace pexa {

// A file opened so that, while it is held, nobody can change, replace, rename or delete it (on
// Windows, by its sharing mode; reading it stays allowed, so it can still be run). What is checked
// through it is what a program started from it runs.
class HeldFile {
public:
    explicit HeldFile(const QString& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isOpen() const;
    QString path() const { return path_; }
    // Why it could not be opened or read.
    QString error() const { return error_; }
    // The SHA-256 (lower-case hex) of the whole file, read through the held handle; empty on failure.
    QByteArray sha256Hex();

private:
    QString path_, error_;
#ifdef Q_OS_WIN
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

struct ElevatedRun {
    enum class Outcome {
        Ended,    // it ran as an administrator and ended with exitCode
        Declined, // nobody agreed to run it as an administrator (the user cannot, or said no)
        Failed,   // it could not be started (error says why)
    };
    Outcome outcome = Outcome::Failed;
    int exitCode = -1;
    QString error;
};

// Runs `program` with `parameters` (one command-line text) as an administrator: Windows asks for one,
// or for the user's consent. Waits until it ends, serving the program's events meanwhile. Only Windows
// has it; elsewhere it fails.
ElevatedRun runElevated(const QString& program, const QString& parameters);

} // namespace pexa
