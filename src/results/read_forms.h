#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/raw_result.h"
#include "model/symbology.h"

namespace quorvel {

// The forms of a read besides its data as the engines gave it. The judge and the repeat memory
// work on the data as read; the published data has Code-39 Full ASCII decoded where that is
// switched on, and people see GS1 data in its plain form ("(01)…(17)…").
//
// Engines mark GS1 data only with a symbology identifier on their raw reads, which the judge
// does not pass on; so the engine reads are noted here as they arrive, and a published text
// that an engine read as GS1 is shown as GS1.
class ReadForms {
  public:
    // How many recent texts each memory keeps; reads older than that are long off the preview.
    static constexpr std::size_t REMEMBERED_TEXTS = 256;

    void set_code39_full_ascii(bool on) { full_ascii_ = on; }
    bool code39_full_ascii() const { return full_ascii_; }

    // Remembers which of an engine's reads are GS1.
    void note_engine_reads(const std::vector<RawResult>& reads);
    bool is_gs1(const std::string& data) const { return gs1_.count(data) > 0; }

    // The data a read is published with: Code-39 Full ASCII decoded while the switch is on.
    std::string published_data(const std::string& data, std::optional<Symbology> symbology) const;

    // The text shown for a read (the plain form of valid GS1 data), remembered under the data
    // as read for the preview's outlines, which know only that.
    std::string shown_text(const std::string& data_as_read, const std::string& published, bool gs1);
    // The remembered shown text, or the text itself.
    const std::string& shown_for(const std::string& data_as_read) const;

  private:
    bool full_ascii_ = false;
    std::unordered_set<std::string> gs1_;
    std::deque<std::string> gs1_order_;
    std::unordered_map<std::string, std::string> shown_;
    std::deque<std::string> shown_order_;
};

// The text people read for published data: the plain GS1 form when the data is valid GS1,
// otherwise the data as it is.
std::string shown_data(const std::string& data, bool gs1);

}  // namespace quorvel
