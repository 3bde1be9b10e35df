/*
 * Synthesises a short sine tone once and plays it from memory for each read. The samples sit
 * behind a buffer that the audio sink pulls from, so play has to stop the sink before it rewinds
 * the buffer. The sink is kept between reads and replaced when the default output device changes.
 */
#include "output/read_sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quorvel {

namespace {

// A hand scanner's beep: short, high, with ramps at both ends so it does not click.
constexpr int SAMPLE_RATE = 22050;
constexpr double TONE_HZ = 2400.0;
constexpr double TONE_SECONDS = 0.08;
constexpr double RAMP_SECONDS = 0.005;
constexpr double AMPLITUDE = 0.35;

QAudioFormat tone_format() {
    QAudioFormat format;
    format.setSampleRate(SAMPLE_RATE);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray tone_samples() {
    // 22050 × 0.08 gives 1764 samples, or 3528 bytes; the ramp of 22050 × 0.005 is cut to 110
    // samples.
    const int count = static_cast<int>(SAMPLE_RATE * TONE_SECONDS);
    const int ramp = static_cast<int>(SAMPLE_RATE * RAMP_SECONDS);
    QByteArray bytes(count * static_cast<int>(sizeof(std::int16_t)), '\0');
    auto* samples = reinterpret_cast<std::int16_t*>(bytes.data());
    for (int i = 0; i < count; ++i) {
        // The smallest of the three wins: 0 at the first and last sample, 0.5 at sample 55, and 1
        // from sample 110 until the closing ramp.
        const double envelope = std::min({1.0, static_cast<double>(i) / ramp,
                                          static_cast<double>(count - 1 - i) / ramp});
        const double wave = std::sin(2.0 * std::numbers::pi * TONE_HZ * i / SAMPLE_RATE);
        // The peak is about 0.35 × 32767 = 11468, well within 16 bits.
        samples[i] = static_cast<std::int16_t>(wave * envelope * AMPLITUDE * INT16_MAX);
    }
    return bytes;
}

}  // namespace

ToneSound::ToneSound() : samples_(tone_samples()) { buffer_.setData(samples_); }

ToneSound::~ToneSound() {
    if (sink_) sink_->stop();
}

void ToneSound::play() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(tone_format())) return;
    if (!sink_ || sink_device_ != device.id()) {
        if (sink_) sink_->stop();
        sink_ = std::make_unique<QAudioSink>(device, tone_format());
        sink_device_ = device.id();
    }
    // A read during the last tone starts it again rather than queueing beeps behind it.
    sink_->stop();
    // Opening the buffer again puts its read position back at the first sample.
    buffer_.close();
    buffer_.open(QIODevice::ReadOnly);
    sink_->start(&buffer_);
}

}  // namespace quorvel
