/*
 * Opens the outbox that publishes reads and, when the run ends, waits for it to be sent.
 * open_publishing() builds a send target from the options, completes it with a secret and returns
 * either the outbox or an error text. finish_publishing() returns no value if everything went out
 * in time, otherwise a message for the user.
 */
#include "scan/publishing.h"

#include <QString>
#include <QSysInfo>

#include "output/sending/make_transport.h"
#include "output/sending/outbox_location.h"
#include "output/sending/secret_store.h"

namespace quorvel::scan {

// options.publish must hold a value, since it is dereferenced without a check.
std::variant<std::unique_ptr<ReadOutbox>, std::string> open_publishing(const ScanOptions& options) {
    const std::string station = options.station.value_or(QSysInfo::machineHostName().toStdString());
    auto parsed = parse_send_target(*options.publish, station);
    if (const std::string* problem = std::get_if<std::string>(&parsed))
        return "--publish: " + *problem;
    SendTarget target = std::get<SendTarget>(std::move(parsed));
    // The user is replaced before the secret is looked up, because the keyring entry is keyed by
    // address and user.
    if (options.publish_user) target.user = *options.publish_user;
    if (options.publish_ca) target.ca_file = *options.publish_ca;
    if (auto secret = secret_from_environment()) {
        target.secret = *secret;
    } else {
        // Without a keyring there is simply no secret; a receiver that wants one says so.
        KeyringSecrets keyring;
        target.secret = keyring.read(secret_key(target.address, target.user)).secret.value_or("");
    }
    const std::filesystem::path path =
        options.outbox ? std::filesystem::path(*options.outbox) : default_outbox_path();
    try {
        // The lambda keeps its own copy of target, as the local one is gone once this function
        // returns.
        return std::make_unique<ReadOutbox>(
            ReadOutbox::Config{path, station, [target] { return make_transport(target); }, {}, {}});
    } catch (const std::exception& e) {
        return "--publish: the outbox cannot be used: " + std::string(e.what());
    }
}

std::optional<std::string> finish_publishing(ReadOutbox& outbox, const ScanOptions& options) {
    if (outbox.wait_until_sent(std::chrono::seconds(options.publish_wait_seconds)))
        return std::nullopt;
    const ReadOutbox::State state = outbox.state();
    // Reads still in memory count too: 3 waiting and 1 held give "4 reads wait".
    const std::size_t waiting = state.outbox.waiting + state.held_in_memory;
    return std::to_string(waiting) + (waiting == 1 ? " read waits" : " reads wait") +
           " in the outbox " + outbox.path().string() + " and will be sent first by the next run" +
           (state.problem ? " (" + *state.problem + ")" : "");
}

}  // namespace quorvel::scan
