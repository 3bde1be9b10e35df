#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "output/sending/courier.h"
#include "output/sending/outbox_store.h"
#include "results/publication.h"

namespace quorvel {

// The GS1 fields of a read, where it holds GS1 data ({"ai", "name", "value"} objects); nothing
// for any other read. The message carries them as "gs1".
using Gs1Fields = std::function<std::optional<nlohmann::ordered_json>(const PublishedRead&)>;

// Every published read goes first into the outbox file, then out through the courier. A read
// the file cannot take (a full disk) is held in memory, in order, and written before any newer
// one as soon as the file takes it again.
class ReadOutbox final : public PublicationObserver {
  public:
    struct Config {
        std::filesystem::path path;  // the outbox file
        std::string station;         // the name this station's reads carry
        Courier::TransportFactory transport;
        RetryPolicy retry;
        Gs1Fields gs1;  // none: no GS1 fields
    };

    // Throws OutboxError when the file cannot be opened at all.
    explicit ReadOutbox(Config config);
    ~ReadOutbox() override;

    void read_published(const PublishedRead& read) override;

    struct State {
        OutboxSummary outbox;                // rows in the file
        std::size_t held_in_memory = 0;      // reads the file could not take yet
        std::optional<std::string> problem;  // what the user must know, in their words
        std::filesystem::path set_aside;     // a damaged outbox moved out of the way at start
        std::size_t sent = 0;
    };
    // Also retries the reads held in memory.
    State state();

    // Waits until the outbox is empty or `limit` passes; whether it is empty.
    bool wait_until_sent(std::chrono::milliseconds limit);

    const std::filesystem::path& path() const { return config_.path; }

  private:
    bool flush_held();

    Config config_;
    std::filesystem::path set_aside_;
    std::unique_ptr<OutboxStore> store_;
    std::deque<std::pair<std::string, std::string>> held_;  // id, body
    std::optional<std::string> store_problem_;
    std::unique_ptr<Courier> courier_;
};

}  // namespace quorvel
