#pragma once

#include <QBuffer>
#include <QByteArray>
#include <memory>

class QAudioSink;

namespace quorvel {

// The sound of a new read, so the user need not watch the screen.
class ReadSound {
  public:
    virtual ~ReadSound() = default;
    virtual void play() = 0;
};

// A short tone on the desktop's default audio output. Without an output device, or one that
// cannot take the tone's format, nothing is played and nothing is said: a silent machine is
// not a fault.
class ToneSound final : public ReadSound {
  public:
    ToneSound();
    ~ToneSound() override;
    void play() override;

  private:
    QByteArray samples_;
    QBuffer buffer_;
    std::unique_ptr<QAudioSink> sink_;
    QByteArray sink_device_;  // the id of the device the sink plays on
};

}  // namespace quorvel
