/*
 * Builds the pair of calls with which a typing thread borrows the clipboard for a paste. Each call
 * posts its work to the GUI thread and blocks until it is done or the wait runs out. The two share
 * one slot for the old content, which put fills and restore empties.
 */
#include "output/clipboard_paste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <chrono>
#include <future>
#include <memory>

namespace quorvel {

namespace {

constexpr std::chrono::seconds GUI_WAIT{2};

// Runs `work` on the thread of `gui` and waits for its answer; false when it did not run.
bool on_gui_thread(const QPointer<QObject>& gui, std::function<void()> work) {
    if (!gui) return false;
    // Shared with the queued call, which may still run after the wait has timed out and this
    // function has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const bool queued = QMetaObject::invokeMethod(
        gui.data(),
        [done, work = std::move(work)] {
            work();
            done->set_value();
        },
        Qt::QueuedConnection);
    // Not for use on the GUI thread itself: the queued work cannot start while that thread waits
    // here.
    return queued && finished.wait_for(GUI_WAIT) == std::future_status::ready;
}

std::unique_ptr<QMimeData> copy_of(const QMimeData* data) {
    if (!data) return nullptr;
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : data->formats()) copy->setData(format, data->data(format));
    return copy;
}

}  // namespace

ClipboardPaste gui_clipboard_paste(QObject& gui) {
    // Held between a put and its restore; only ever touched on the GUI thread.
    auto saved = std::make_shared<std::unique_ptr<QMimeData>>();
    const QPointer<QObject> target(&gui);
    ClipboardPaste paste;
    paste.put = [target, saved](const std::string& utf8) {
        return on_gui_thread(target, [saved, text = QString::fromStdString(utf8)] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            // A second put before the restore keeps the first copy, so the text of the earlier put
            // is not taken for the old content.
            if (!*saved) *saved = copy_of(clipboard->mimeData());
            clipboard->setText(text);
        });
    };
    paste.restore = [target, saved] {
        on_gui_thread(target, [saved] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            // The clipboard takes ownership of the data it is given, hence the release.
            if (*saved && !(*saved)->formats().isEmpty())
                clipboard->setMimeData(saved->release());
            else
                clipboard->clear();
            saved->reset();
        });
    };
    return paste;
}

}  // namespace quorvel
