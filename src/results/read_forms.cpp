/*
 * Keeps two bounded memories keyed by the data as read: which texts engines marked as GS1, and
 * which text was shown for each. note_engine_reads() has to see a read before is_gs1() can answer
 * for it.
 */
#include "results/read_forms.h"

#include "model/symbology.h"
#include "results/code39_full_ascii.h"
#include "results/gs1.h"

namespace quorvel {

namespace {

// Notes a key just added to a bounded memory, forgetting the oldest key beyond the bound.
template <typename Memory>
void remember(Memory& memory, std::deque<std::string>& order, const std::string& key) {
    // Call only for a key new to the memory: a second entry in the queue would later erase a key
    // still counted as recent. The 257th key pushes out the first.
    order.push_back(key);
    if (order.size() <= ReadForms::REMEMBERED_TEXTS) return;
    memory.erase(order.front());
    order.pop_front();
}

}  // namespace

void ReadForms::note_engine_reads(const std::vector<RawResult>& reads) {
    for (const RawResult& r : reads) {
        if (!is_gs1_symbology_id(r.symbology_id) || r.data.empty()) continue;
        if (gs1_.insert(r.data).second) remember(gs1_, gs1_order_, r.data);
    }
}

std::string ReadForms::published_data(const std::string& data,
                                      std::optional<Symbology> symbology) const {
    if (!full_ascii_ || symbology != Symbology::Code39) return data;
    return decode_code39_full_ascii(data).value_or(data);
}

std::string ReadForms::shown_text(const std::string& data_as_read, const std::string& published,
                                  bool gs1) {
    std::string shown = shown_data(published, gs1);
    // Looked up before the assignment, which itself adds the key.
    const bool known = shown_.count(data_as_read) > 0;
    shown_[data_as_read] = shown;
    if (!known) remember(shown_, shown_order_, data_as_read);
    return shown;
}

// For an unknown text the result refers to the argument, so the argument must outlive it.
const std::string& ReadForms::shown_for(const std::string& data_as_read) const {
    const auto it = shown_.find(data_as_read);
    return it == shown_.end() ? data_as_read : it->second;
}

std::string shown_data(const std::string& data, bool gs1) {
    if (!gs1) return data;
    const Gs1Reading reading = parse_gs1(data);
    return reading.ok() ? gs1_plain_text(reading.fields) : data;
}

}  // namespace quorvel
