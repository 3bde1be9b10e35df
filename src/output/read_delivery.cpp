#include "output/read_delivery.h"

#include <QByteArrayView>
#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

namespace quorvel {

namespace {

// Every window of this program: a read typed there would be typed into Quorvel itself.
std::vector<Typist::WindowId> own_windows() {
    std::vector<Typist::WindowId> ids;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->isVisible() && window->handle()) ids.push_back(window->winId());
    return ids;
}

}  // namespace

ReadDelivery::ReadDelivery(const Settings& settings, Parts parts,
                           Status status)
    : settings_(settings),
      status_(std::move(status)),
      sound_(parts.sound ? std::move(parts.sound) : std::make_shared<ToneSound>()),
      typist_(std::move(parts.typist)) {
    if (!typist_)
        typist_ = make_desktop_typist(
            receiver_, [this](const QString& failure) { status_(failure, true); }, why_no_typist_);
}

void ReadDelivery::deliver(const PublishedRead& read) {
    if (settings_.read_sound) sound_->play();
    if (settings_.type_into_focus) type(read);
}

void ReadDelivery::type(const PublishedRead& read) {
    if (typist_) {
        typist_->type(typed_text(read.data, settings_.reads.typed_group_separator), settings_.type_suffix, own_windows());
        return;
    }
    // Pasted by the user's own hand, so the data goes as it is.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(
        QByteArrayView(read.data.data(), static_cast<qsizetype>(read.data.size()))));
    status_(why_no_typist_, false);
}

}  // namespace quorvel
