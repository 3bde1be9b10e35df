/*
 * Builds and runs the controls for sending scan results to an MQTT or HTTP target. Edits go into
 * the shared settings at once, but the outbox is rebuilt only when an edit is finished and
 * something it depends on has changed. While sending is on and the target is valid, the outbox is
 * the publisher's observer, so it must be detached there before it is destroyed. The secret stays
 * out of the settings: it comes from the environment, the keyring or the user's typing. A timer
 * keeps the waiting count and the problem text current.
 */
#include "app/sending_section.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>

#include "app/plain_text.h"
#include "app/ui_text.h"
#include "app/widget_style.h"
#include "output/sending/connection_test.h"
#include "output/sending/make_transport.h"
#include "results/timestamp.h"

namespace quorvel {

namespace {

constexpr int BODY_POINTS = 10;
constexpr int MESSAGE_POINTS = 9;
constexpr int TARGET_CHARS = 28;
constexpr int NAME_CHARS = 12;
// The section asks the outbox for its state at this pace; changes made through the controls
// refresh the display without waiting for it.
constexpr int POLL_INTERVAL_MS = 1000;
const QString ERROR_TEXT = QStringLiteral("color: #c62828;");
const QString GOOD_TEXT = QStringLiteral("color: #2e7d32;");

// The two ways, in the order of the choice: its settings name, what the choice shows, the
// example address and the name of the secret.
struct KindText {
    const char* setting;
    const char* shown;
    const char* example;
    const char* secret;
};
// A position here is also the index in the combo box, so both must keep the same order. Entry 0 is
// what build shows at first and what an unknown settings name falls back to.
constexpr KindText KIND_TEXTS[] = {
    {"mqtt", "MQTT", QT_TRANSLATE_NOOP("quorvel::Ui", "mqtts://ブローカー:8883/トピック"),
     QT_TRANSLATE_NOOP("quorvel::Ui", "パスワード:")},
    {"http", "HTTP", QT_TRANSLATE_NOOP("quorvel::Ui", "https://受信先/パス"),
     QT_TRANSLATE_NOOP("quorvel::Ui", "トークン:")},
};

// Used for messages and also for text put into the fields, whose handlers then write the shown
// form back into the model; show_model undoes that.
QString q(const std::string& text) { return shown_text(text, LineFeeds::Show); }

QLineEdit* entry(int chars, QWidget* parent) {
    auto* line = new QLineEdit(parent);
    line->setFont(ui_font(BODY_POINTS));
    line->setMinimumWidth(width_in_chars(*line, chars));
    return line;
}

QLabel* label(const QString& text, QWidget* parent) {
    return text_label(text, ui_font(BODY_POINTS), parent);
}

// An unknown name gives 0, so the combo box has a valid choice whatever the settings hold.
int kind_index(const std::string& kind) {
    for (int i = 0; i < static_cast<int>(std::size(KIND_TEXTS)); ++i)
        if (kind == KIND_TEXTS[i].setting) return i;
    return 0;
}

}  // namespace

// The controls are connected after they are built, because adding the first combo box item already
// changes its index and would run the handler on widgets that do not exist yet. No outbox is made
// here; that waits for apply, reached through show_model or a control.
SendingSection::SendingSection(QWidget& column_owner, Settings& model, Publisher& publisher,
                               Services services)
    : model_(model), publisher_(publisher), services_(std::move(services)) {
    // With a default in place, the other methods can use the store without a null check.
    if (!services_.secrets) services_.secrets = std::make_shared<KeyringSecrets>();
    build(column_owner);
    connect_controls();
    poll_.setInterval(POLL_INTERVAL_MS);
    QObject::connect(&poll_, &QTimer::timeout, &receiver_, [this] { refresh(); });
    poll_.start();
}

// The courier stops before the publisher could hand it another read.
SendingSection::~SendingSection() {
    publisher_.set_observer(nullptr);
    outbox_.reset();
}

void SendingSection::build(QWidget& column_owner) {
    // The owner must already have a vertical box layout; its last item is taken to be the closing
    // stretch.
    auto* column = qobject_cast<QVBoxLayout*>(column_owner.layout());
    // Before the stretch that closes the column.
    const int at = column->count() > 0 ? column->count() - 1 : 0;
    auto* heading = text_label(Ui::tr("送信"), heading_font(), &column_owner);
    column->insertWidget(at, heading, 0, Qt::AlignHCenter);
    // Inserted at the same index, the spacing pushes the heading down by one. With five items at
    // is 4: spacing lands at 4, heading at 5, frame at 6, the second spacing at 7, and the stretch
    // ends up at 8.
    column->insertSpacing(at, 10);

    auto* frame = new QFrame(&column_owner);
    box_ = frame;
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* area = new QVBoxLayout(frame);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);

    QHBoxLayout* row = settings_row(*area);
    on_ = new QCheckBox(Ui::tr("読取結果を送信"), frame);
    on_->setFont(ui_font(BODY_POINTS));
    row->addWidget(on_);
    row->addWidget(label(Ui::tr("方式:"), frame));
    kind_ = new QComboBox(frame);
    kind_->setFont(ui_font(BODY_POINTS));
    for (const KindText& kind : KIND_TEXTS) kind_->addItem(QString::fromUtf8(kind.shown));
    row->addWidget(kind_);
    row->addStretch();

    row = settings_row(*area);
    row->addWidget(label(Ui::tr("送信先:"), frame));
    target_ = entry(TARGET_CHARS, frame);
    row->addWidget(target_, 1);
    row = settings_row(*area);
    target_problem_ = text_label(QString(), ui_font(MESSAGE_POINTS), frame);
    target_problem_->setStyleSheet(ERROR_TEXT);
    target_problem_->setWordWrap(true);
    // Hidden until model_changed finds a problem in an address that is not empty.
    target_problem_->hide();
    row->addWidget(target_problem_, 1);

    row = settings_row(*area);
    row->addWidget(label(Ui::tr("ユーザー名:"), frame));
    user_ = entry(NAME_CHARS, frame);
    row->addWidget(user_);
    secret_label_ = label(Ui::tr(KIND_TEXTS[0].secret), frame);
    row->addWidget(secret_label_);
    secret_ = entry(NAME_CHARS, frame);
    secret_->setEchoMode(QLineEdit::Password);
    secret_->setToolTip(Ui::tr("設定ファイルには書かず、キーリングに保存します"));
    row->addWidget(secret_);
    row->addStretch();

    row = settings_row(*area);
    row->addWidget(label(Ui::tr("局名:"), frame));
    station_ = entry(NAME_CHARS, frame);
    // Shows the name that station() uses while this field is empty.
    station_->setPlaceholderText(QSysInfo::machineHostName());
    row->addWidget(station_);
    row->addWidget(label(Ui::tr("CA証明書:"), frame));
    ca_file_ = entry(NAME_CHARS, frame);
    ca_file_->setPlaceholderText(Ui::tr("システムの証明書"));
    row->addWidget(ca_file_, 1);
    ca_file_button_ = new QPushButton(Ui::tr("参照..."), frame);
    ca_file_button_->setFont(ui_font(BODY_POINTS));
    row->addWidget(ca_file_button_);

    row = settings_row(*area);
    test_ = new QPushButton(Ui::tr("接続テスト"), frame);
    test_->setFont(ui_font(BODY_POINTS));
    row->addWidget(test_);
    answer_ = text_label(QString(), ui_font(MESSAGE_POINTS), frame);
    answer_->setWordWrap(true);
    row->addWidget(answer_, 1);

    row = settings_row(*area);
    waiting_ = label(Ui::tr("送信はオフです"), frame);
    row->addWidget(waiting_, 1);

    column->insertWidget(at + 2, frame);
    frame->setContentsMargins(0, 0, 0, 0);
    column->insertSpacing(at + 3, 10);
    // Set by hand, like the secret's label above, because the handler that follows the combo box
    // is not connected yet.
    target_->setPlaceholderText(Ui::tr(KIND_TEXTS[0].example));
}

// The order follows the layout, row by row and left to right; a control added to build belongs at
// the matching place here.
std::vector<QWidget*> SendingSection::focus_chain() const {
    return {on_, kind_, target_, user_, secret_, station_, ca_file_, ca_file_button_, test_};
}

void SendingSection::connect_controls() {
    QObject::connect(on_, &QCheckBox::toggled, on_, [this](bool on) {
        model_.sending.on = on;
        model_changed();
        apply();
    });
    QObject::connect(kind_, &QComboBox::currentIndexChanged, kind_, [this](int index) {
        // Qt reports -1 when nothing is selected, which must not index the table.
        if (index < 0) return;
        const KindText& kind = KIND_TEXTS[index];
        model_.sending.kind = kind.setting;
        target_->setPlaceholderText(Ui::tr(kind.example));
        secret_label_->setText(Ui::tr(kind.secret));
        // The user name can be edited just for MQTT; switching to HTTP disables the field but
        // keeps its text.
        user_->setEnabled(model_.sending.kind == "mqtt");
        model_changed();
        apply();
    });
    // Ties a line edit to one text member of the settings. Each keystroke updates the model and
    // the address check, while apply waits for the end of editing, so that a half-typed address
    // does not rebuild the outbox.
    auto bind = [this](QLineEdit* line, std::string SendingSettings::*member) {
        QObject::connect(line, &QLineEdit::textChanged, line, [this, member](const QString& text) {
            model_.sending.*member = text.toStdString();
            model_changed();
        });
        QObject::connect(line, &QLineEdit::editingFinished, line, [this] { apply(); });
    };
    bind(target_, &SendingSettings::target);
    bind(user_, &SendingSettings::user);
    bind(station_, &SendingSettings::station);
    bind(ca_file_, &SendingSettings::ca_file);
    // The secret has no member in the settings, so there is no model update to bind;
    // current_target reads it from the field.
    QObject::connect(secret_, &QLineEdit::editingFinished, secret_, [this] { apply(); });
    QObject::connect(test_, &QPushButton::clicked, test_, [this] { run_connection_test(); });
    QObject::connect(ca_file_button_, &QPushButton::clicked, ca_file_button_, [this] {
        if (!services_.choose_file) return;
        const QString chosen = services_.choose_file(ca_file_->text());
        if (!chosen.isEmpty()) {
            ca_file_->setText(chosen);
            // Setting the text from code emits textChanged but not editingFinished, so apply has
            // to be called here.
            apply();
        }
    });
}

// Fills the controls from the settings, for example after loading. The setters fire the same
// handlers as the user's edits, so showing_ holds back model_changed and apply until all fields
// are filled; otherwise an outbox could be built from a mix of old and new values.
void SendingSection::show_model() {
    const SendingSettings shown = model_.sending;
    showing_ = true;
    kind_->setCurrentIndex(kind_index(shown.kind));
    target_->setText(q(shown.target));
    user_->setText(q(shown.user));
    station_->setText(q(shown.station));
    ca_file_->setText(q(shown.ca_file));
    on_->setChecked(shown.on);
    showing_ = false;
    // The handlers have written the displayed forms into the model meanwhile. The copy taken at
    // the start puts the exact stored values back, and must do so before the two calls below read
    // them.
    model_.sending = shown;
    model_changed();
    apply();
}

void SendingSection::model_changed() {
    if (showing_) return;
    // What is wrong with the address shows as it is typed, as the duration's problem does.
    const auto target = current_target();
    const std::string* problem = std::get_if<std::string>(&target);
    // An address not yet entered is no mistake to point out, so an empty field shows no message.
    const bool show = problem && !model_.sending.target.empty();
    target_problem_->setText(show ? q(*problem) : QString());
    target_problem_->setVisible(show);
}

std::string SendingSection::station() const {
    if (!model_.sending.station.empty()) return model_.sending.station;
    return QSysInfo::machineHostName().toStdString();
}

// Combines the address with the other fields into a complete target, or returns the text of what
// is wrong. It reads the model and the secret field afresh on every call, so callers must load the
// secret first if they need it.
std::variant<SendTarget, std::string> SendingSection::current_target() const {
    auto parsed = parse_send_target(model_.sending.target, station());
    // Points into parsed, so the assignments below complete the very object that is returned.
    SendTarget* target = std::get_if<SendTarget>(&parsed);
    if (!target) return parsed;
    const bool wants_mqtt = model_.sending.kind == "mqtt";
    // The chosen way and the address must agree: with MQTT chosen, an address that parses as HTTP
    // gives a message naming the prefixes MQTT expects.
    if (wants_mqtt != (target->kind == SendKind::Mqtt))
        return std::string(wants_mqtt ? "MQTT の送信先は mqtt:// か mqtts:// で始めてください"
                                      : "HTTP の送信先は http:// か https:// で始めてください");
    // A typed user name wins; an empty field leaves the user that the address parser set.
    if (!model_.sending.user.empty()) target->user = model_.sending.user;
    target->ca_file = model_.sending.ca_file;
    target->token_header = model_.sending.token_header;
    target->secret = secret_->text().toStdString();
    return parsed;
}

// Fills the secret field for the current target, once per combination of address and user. The
// environment comes first, and the keyring is read just when the environment gives nothing.
void SendingSection::load_secret() {
    const auto target = current_target();
    const SendTarget* found = std::get_if<SendTarget>(&target);
    if (!found) return;
    const std::string key = secret_key(found->address, found->user);
    // Without this check, finishing an edit of the secret would call apply, read the old secret
    // again and overwrite what was just typed.
    if (key == secret_key_) return;
    secret_key_ = key;
    std::optional<std::string> secret = secret_from_environment();
    if (!secret) {
        const SecretStore::Read read = services_.secrets->read(key);
        // An empty error clears the message left by an earlier target.
        keyring_problem_ = q(read.error);
        secret = read.secret;
    }
    // What the user typed stays when the keyring holds nothing for this target.
    if (secret) secret_->setText(q(*secret));
}

// Brings the outbox in line with the settings. Sending switched off or an unusable target removes
// it, an unchanged target leaves it running, and anything else replaces it. Calling it repeatedly
// is therefore harmless to a running outbox.
void SendingSection::apply() {
    if (showing_) return;
    if (!model_.sending.on) {
        // The publisher holds a plain pointer to the outbox, so it is taken away before the outbox
        // is destroyed. The same order holds at each place below.
        publisher_.set_observer(nullptr);
        outbox_.reset();
        // Forgetting the applied values makes the next switch-on build a new outbox even if
        // nothing else changed.
        applied_.clear();
        outbox_problem_.reset();
        refresh();
        return;
    }
    load_secret();
    const auto parsed = current_target();
    if (const std::string* problem = std::get_if<std::string>(&parsed)) {
        publisher_.set_observer(nullptr);
        outbox_.reset();
        applied_.clear();
        outbox_problem_ = *problem;
        refresh();
        return;
    }
    const SendTarget& target = std::get<SendTarget>(parsed);
    // A fingerprint of the values the outbox is built from. A newly typed secret alone changes it
    // and so leads to a rebuild; a new setting that affects sending has to be added here, or edits
    // to it would have no effect until something else changes.
    const std::string wanted = target.address + '\n' + target.user + '\n' + target.ca_file + '\n' +
                               target.secret + '\n' + target.token_header + '\n' + station();
    if (outbox_ && wanted == applied_) return;
    publisher_.set_observer(nullptr);
    outbox_.reset();
    applied_.clear();
    outbox_problem_.reset();
    try {
        // The transport factory captures its own copy of the target, so later edits do not reach a
        // running outbox; they take effect through a rebuild.
        outbox_ = std::make_unique<ReadOutbox>(ReadOutbox::Config{
            services_.outbox_file, station(), [target] { return make_transport(target); }, {}, {}});
        publisher_.set_observer(outbox_.get());
        // Set last: if construction throws, outbox_ stays null and applied_ stays empty, so the
        // next apply tries again.
        applied_ = wanted;
    } catch (const std::exception& e) {
        outbox_problem_ = failure_text({SendFailureKind::Outbox, e.what()});
    }
    refresh();
}

// The secret goes to the keyring here, when the settings are saved, and not while it is being
// typed.
void SendingSection::settings_saved() {
    const auto parsed = current_target();
    const SendTarget* target = std::get_if<SendTarget>(&parsed);
    // A secret supplied by the environment is not copied into the keyring.
    if (!target || secret_from_environment()) return;
    const auto error =
        services_.secrets->write(secret_key(target->address, target->user), target->secret);
    // No error gives an empty text, which clears an earlier keyring problem.
    keyring_problem_ = q(error.value_or(""));
    refresh();
}

// Rewrites the count line and the status text from the current state. It runs from the timer as
// well as after changes, so it builds both anew each time instead of adding to what is displayed.
void SendingSection::refresh() {
    QString status = keyring_problem_.isEmpty() ? QString() : Ui::tr("%1。").arg(keyring_problem_);
    if (!outbox_) {
        waiting_->setText(model_.sending.on ? Ui::tr("送信できません") : Ui::tr("送信はオフです"));
        if (model_.sending.on && outbox_problem_)
            status += Ui::tr("送信できません: ") + q(*outbox_problem_);
        services_.status(status);
        return;
    }
    const ReadOutbox::State state = outbox_->state();
    // Reads held in memory count as waiting too: 3 in the outbox and 2 in memory show as 5.
    const std::size_t waiting = state.outbox.waiting + state.held_in_memory;
    QString count = Ui::tr("送信待ち: %1 件").arg(waiting);
    if (waiting > 0 && state.outbox.oldest)
        count += Ui::tr("（%1 から）").arg(q(timestamp_text(*state.outbox.oldest)));
    waiting_->setText(count);
    if (!state.set_aside.empty())
        status = Ui::tr("送信待ちのファイルが壊れていたため %1 として残し、新しく作りました。")
                     .arg(q(state.set_aside.filename().string()));
    // A problem is reported just while something waits; once the count is 0, the last failure no
    // longer matters to the user.
    if (state.problem && waiting > 0)
        status += Ui::tr("送信できません: %1。%2。送信できるようになり次第、順に送信します。")
                      .arg(q(*state.problem), count);
    services_.status(status);
}

// Tests the target as the fields now stand, whether or not sending is on, and without going
// through the outbox. The secret is loaded first because sending may be off, in which case apply
// has not fetched it.
void SendingSection::run_connection_test() {
    load_secret();
    const auto parsed = current_target();
    if (const std::string* problem = std::get_if<std::string>(&parsed)) {
        answer_->setStyleSheet(ERROR_TEXT);
        answer_->setText(q(*problem));
        return;
    }
    const SendTarget target = std::get<SendTarget>(parsed);
    answer_->setStyleSheet(QString());
    answer_->setText(Ui::tr("接続テスト中…"));
    // Disabled until the answer arrives, so a second click cannot start an overlapping test.
    test_->setEnabled(false);
    // The callback keeps its own copy of the target, so the answer describes what was tested even
    // if the fields were edited meanwhile.
    test_connection(target, receiver_, [this, target](std::optional<SendFailure> failure) {
        test_->setEnabled(true);
        answer_->setStyleSheet(failure ? ERROR_TEXT : GOOD_TEXT);
        answer_->setText(q(connection_test_text(target, failure)));
    });
}

}  // namespace quorvel
