/*
 * Reads, writes and deletes secrets in the desktop keyring, turning QtKeychain's asynchronous jobs
 * into plain calls. Each call builds a job on the stack, sets its key, has run() wait for the
 * answer and then translates the job's error code. A missing entry counts as an ordinary answer,
 * both when reading and when deleting.
 */
#include "output/sending/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <cstdlib>

namespace quorvel {

namespace {

const QString SERVICE = QStringLiteral("quorvel");

std::string keyring_error(const QKeychain::Job& job) {
    const std::string detail = job.errorString().toStdString();
    switch (job.error()) {
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            return "パスワードを保存できるキーリングがありません（" + detail +
                   "）。パスワードは保存されず、このセッションの間だけ使われます";
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return "キーリングへのアクセスが拒否されました（" + detail + "）";
        default:
            return "キーリングを使えません（" + detail + "）";
    }
}

void run(QKeychain::Job& job) {
    // The jobs are local variables of the callers, which read the error and the data after this
    // returns; a job that deleted itself would break both.
    job.setAutoDelete(false);
    // A keyring that needs a password prompt answers later; nothing else runs in the meantime.
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Connected before the start, so the signal that ends the loop cannot be missed.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

}  // namespace

// The user follows the address after one blank; without a user the key is the address alone.
// Entries already stored are found by this exact form, so changing it loses them.
std::string secret_key(const std::string& address, const std::string& user) {
    return address + (user.empty() ? "" : " " + user);
}

SecretStore::Read KeyringSecrets::read(const std::string& key) {
    QKeychain::ReadPasswordJob job(SERVICE);
    job.setKey(QString::fromStdString(key));
    run(job);
    if (job.error() == QKeychain::NoError) return {job.textData().toStdString(), {}};
    // Not found gives neither a secret nor an error, which lets the caller tell it from a keyring
    // that failed.
    if (job.error() == QKeychain::EntryNotFound) return {};
    return {std::nullopt, keyring_error(job)};
}

std::optional<std::string> KeyringSecrets::write(const std::string& key,
                                                 const std::string& secret) {
    if (secret.empty()) {
        QKeychain::DeletePasswordJob job(SERVICE);
        job.setKey(QString::fromStdString(key));
        run(job);
        // Removing an entry that does not exist has reached its goal, so it succeeds.
        if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
            return std::nullopt;
        return keyring_error(job);
    }
    QKeychain::WritePasswordJob job(SERVICE);
    job.setKey(QString::fromStdString(key));
    job.setTextData(QString::fromStdString(secret));
    run(job);
    if (job.error() == QKeychain::NoError) return std::nullopt;
    return keyring_error(job);
}

std::optional<std::string> secret_from_environment() {
    const char* value = std::getenv(SECRET_ENVIRONMENT_VARIABLE);
    // A variable that is set but empty gives an empty string, not nullopt.
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace quorvel
