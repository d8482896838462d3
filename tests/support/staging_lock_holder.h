#pragma once

// Another copy of the program on the same workstation holding a staging file's lock: the test program
// itself, run again as a child process that runs only the DISABLED_ test calling
// holdStagingLockUntilTold(). Header only: each test program that uses it declares that test.

#include "data/staging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace pexa::test {

class StagingLockHolder {
public:
    // `testName` is the DISABLED_ test ("Suite.DISABLED_Name") that calls holdStagingLockUntilTold().
    StagingLockHolder(const QString& stagingFile, const QString& testName) : file_(stagingFile), test_(testName) {}
    ~StagingLockHolder() {
        if (child_.state() != QProcess::NotRunning) {
            release();
            if (!child_.waitForFinished(10000)) child_.kill();
        }
    }

    // Written into the staging file just before the lock is let go (another copy's own rows).
    void writeOnRelease(const QByteArray& content) { replacement_ = content; }

    // Starts the child and waits until it holds the lock.
    bool start() {
        if (!replacement_.isNull()) write(control(QStringLiteral("replacement")), replacement_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PEXA_TEST_STAGING_FILE"), file_);
        env.insert(QStringLiteral("PEXA_TEST_CONTROL_DIR"), dir_.path());
        child_.setProcessEnvironment(env);
        child_.setProcessChannelMode(QProcess::MergedChannels);
        child_.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test_});
        if (!child_.waitForStarted(30000)) return false;
        for (int i = 0; i < 3000 && !QFile::exists(control(QStringLiteral("ready"))); ++i) {
            if (child_.state() == QProcess::NotRunning) return false;
            QThread::msleep(10);
        }
        return QFile::exists(control(QStringLiteral("ready")));
    }

    // Tells the child to let go (it may be told from another thread while this one waits for the lock).
    void release() { write(control(QStringLiteral("release")), "1"); }

    // Waits for the child to end; gives what the staging file held when it let go.
    QByteArray finish() {
        if (!child_.waitForFinished(30000)) ADD_FAILURE() << "the lock holder did not end";
        if (child_.exitCode() != 0) ADD_FAILURE() << child_.readAll().toStdString();
        QFile f(control(QStringLiteral("seen")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString control(const QString& name) const { return dir_.filePath(name); }
    static void write(const QString& path, const QByteArray& content) {
        QFile f(path + QStringLiteral(".part"));
        if (f.open(QIODevice::WriteOnly)) f.write(content);
        f.close();
        QFile::rename(path + QStringLiteral(".part"), path);
    }

    QString file_, test_;
    QByteArray replacement_;
    QTemporaryDir dir_;
    QProcess child_;
};

// The child's side: takes the lock, says so, waits to be told, notes the file and (when asked)
// replaces it, then lets go.
inline void holdStagingLockUntilTold() {
    const QString file = qEnvironmentVariable("PEXA_TEST_STAGING_FILE");
    const QDir control(qEnvironmentVariable("PEXA_TEST_CONTROL_DIR"));
    if (file.isEmpty()) GTEST_SKIP() << "run by StagingLockHolder only";
    QString problem;
    const auto held = staging::lock(file, &problem, 30000);
    ASSERT_TRUE(held) << problem.toStdString();
    QFile(control.filePath(QStringLiteral("ready"))).open(QIODevice::WriteOnly);
    for (int i = 0; i < 6000 && !QFile::exists(control.filePath(QStringLiteral("release"))); ++i)
        QThread::msleep(10);
    QFile staged(file);
    const QByteArray seen = staged.open(QIODevice::ReadOnly) ? staged.readAll() : QByteArray();
    staged.close();
    QFile out(control.filePath(QStringLiteral("seen")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(seen);
    QFile replacement(control.filePath(QStringLiteral("replacement")));
    if (replacement.open(QIODevice::ReadOnly)) {
        QFile target(file);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(replacement.readAll());
    }
}

} // namespace pexa::test
