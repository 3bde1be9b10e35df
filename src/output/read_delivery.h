#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "output/read_sound.h"
#include "output/typist.h"
#include "results/publication.h"
#include "results/settings.h"

namespace quorvel {

// Where a new read goes besides the results box, the history and the CSV log: a sound, and
// typing into the window that has the keyboard focus (or, where the desktop forbids that, the
// clipboard). Reads only the switches of `settings`, at each read.
class ReadDelivery {
  public:
    struct Parts {
        std::shared_ptr<ReadSound> sound;  // none: the desktop's default audio output
        std::shared_ptr<Typist> typist;    // none: the one this desktop session allows, if any
    };
    // `status` shows a message in the status line, a fault (typing failed) or information (the
    // read went to the clipboard instead); an empty text clears it.
    using Status = std::function<void(const QString& text, bool fault)>;
    ReadDelivery(const Settings& settings, Parts parts, Status status);

    void deliver(const PublishedRead& read);

  private:
    void type(const PublishedRead& read);

    const Settings& settings_;
    QObject receiver_;  // takes the typist's failures on the GUI thread
    Status status_;
    std::shared_ptr<ReadSound> sound_;
    std::shared_ptr<Typist> typist_;
    QString why_no_typist_;
};

}  // namespace quorvel
