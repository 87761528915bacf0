#include "dialogs/FormShowMessage.h"
#include "ui_FormShowMessage.h"

#include "dialogs/FocusedButton.h"
#include "dialogs/FormMemo.h"
#include "dialogs/StandardErrorBox.h"
#include "dialogs/TextLines.h"
#include "dialogs/WindowPlacement.h"

#include <QFont>
#include <QKeyEvent>
#include <QResizeEvent>

namespace {

constexpr int modalResultOk = 1;
constexpr int labelMaxLength = 300;
constexpr int heightGrowthFrom = 400;
constexpr int panelWidthMargin = 10;
constexpr int panelHeightMargin = 85;
constexpr int validerLeft = 145;

QFont sansSerif(int pixels) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    return font;
}

// Which window edges a control keeps its distance to when the window grows.
struct Anchors {
    bool left;
    bool right;
    bool bottom;
};

QRect anchoredGeometry(QRect geometry, Anchors anchors, QSize growth) {
    if (anchors.right && anchors.left) {
        geometry.setWidth(geometry.width() + growth.width());
    } else if (anchors.right) {
        geometry.translate(growth.width(), 0);
    }
    if (anchors.bottom) {
        geometry.translate(0, growth.height());
    }
    return geometry;
}

// Qt's labels break lines at LF only; the texts may break them with CR LF
// or a lone CR too (the no-index question holds two lone CRs).
QString shownText(const QString& text) {
    return splitLines(text).join(QLatin1Char('\n'));
}

} // namespace

TShowMessageForm::TShowMessageForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TShowMessageForm>()) {
    ui_->setupUi(this);
    // Single fixed border, a title without buttons or system menu, above
    // every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    applyFonts();
    anchoredSize_ = size();
    // The native window gives the frame that the size bounds include.
    create();
    applyConstraints();
    connect(ui_->Valider, &QPushButton::clicked, this, &TShowMessageForm::ValiderClick);
    // The viewer's own failures are shown there; whatever else fails in
    // the help goes to the standard error box, as for any handler.
    connect(ui_->btnAides, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnAidesClick(); }); });
}

TShowMessageForm::~TShowMessageForm() = default;

void TShowMessageForm::applyFonts() {
    setFont(sansSerif(13));
    QFont labelFont(QStringLiteral("MS Sans Serif"));
    labelFont.setPointSizeF(9.75);
    ui_->LabelMsg->setFont(labelFont);
    ui_->Panel1->setFont(sansSerif(13));
    ui_->RadioGroup->setFont(sansSerif(16));
}

void TShowMessageForm::setMessageText(const QString& text) {
    messageText_ = text;
    const int length = static_cast<int>(text.size());
    if (length <= labelMaxLength) {
        ui_->LabelMsg->setText(shownText(text));
        return;
    }
    ui_->Panel1->setVisible(true);
    ui_->Panel1->setText(shownText(text));
    setOuterWidth(std::max(outerSize().width(), length / 2));
    ui_->Panel1->resize(outerSize().width() - panelWidthMargin, ui_->Panel1->height());
    if (length > heightGrowthFrom) {
        setOuterHeight(outerSize().height() + (length - heightGrowthFrom) / 2);
        ui_->Panel1->resize(ui_->Panel1->width(), outerSize().height() - panelHeightMargin);
    }
}

QSize TShowMessageForm::outerSize() const {
    return size() + frameExtent(*this);
}

void TShowMessageForm::applyConstraints() {
    setMinimumSize(minOuterSize - frameExtent(*this));
    setMaximumSize(maxOuterSize - frameExtent(*this));
}

// The size bounds of the widget clip the new size, so what is read back
// afterwards is the bounded size.
void TShowMessageForm::setOuterWidth(int width) {
    resize(width - frameExtent(*this).width(), height());
    followAnchors();
}

void TShowMessageForm::setOuterHeight(int height) {
    resize(width(), height - frameExtent(*this).height());
    followAnchors();
}

// Called on every resize, including those made before the window is shown,
// whose resize events Qt holds back until then.
void TShowMessageForm::followAnchors() {
    const QSize growth = size() - anchoredSize_;
    if (growth.isNull()) {
        return;
    }
    anchoredSize_ = size();
    const auto follow = [growth](QWidget* control, Anchors anchors) {
        control->setGeometry(anchoredGeometry(control->geometry(), anchors, growth));
    };
    follow(ui_->Valider, {.left = true, .right = false, .bottom = true});
    follow(ui_->LabelMsg, {.left = true, .right = true, .bottom = false});
    follow(ui_->Panel1, {.left = true, .right = true, .bottom = false});
    follow(ui_->RadioGroup, {.left = true, .right = false, .bottom = true});
    follow(ui_->btnAides, {.left = false, .right = true, .bottom = true});
}

void TShowMessageForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    followAnchors();
}

void TShowMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    centreOnScreen(*this);
}

void TShowMessageForm::FormShow() {
    ui_->Valider->setVisible(true);
    ui_->Panel1->setText(shownText(messageText_));
    ui_->Valider->setFocus();
}

void TShowMessageForm::keyPressEvent(QKeyEvent* event) {
    if (!clickFocusedButton(*this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

// Escape and a close request from the window system both end up here;
// QDialog keeps the window open when this leaves it visible.
void TShowMessageForm::reject() {}

void TShowMessageForm::ValiderClick() {
    done(modalResultOk);
}

void TShowMessageForm::setHelpText(const QString& helpText) {
    helpText_ = helpText;
    ui_->btnAides->setVisible(!helpText_.isEmpty());
}

void TShowMessageForm::btnAidesClick() {
    if (!helpText_.isEmpty()) {
        ShowText(helpText_, QStringLiteral("Aides"));
    }
}

void ShowInfoMessage(const QString& text) {
    TShowMessageForm form;
    form.setMessageText(text);
    form.ui().Valider->move(validerLeft, form.ui().Valider->y());
    form.exec();
}

bool AskYesNo(const QString& question, bool defaultYes, const QString& helpText) {
    TShowMessageForm form;
    Ui::TShowMessageForm& controls = form.ui();
    form.setMessageText(question);
    controls.RadioOui->setChecked(defaultYes);
    controls.RadioNon->setChecked(!defaultYes);
    controls.RadioGroup->setVisible(true);
    controls.Valider->setVisible(true);
    controls.Valider->move(validerLeft, controls.Valider->y());
    controls.Valider->setText(QStringLiteral("Valider"));
    QFont validerFont = controls.Valider->font();
    validerFont.setPointSize(10);
    controls.Valider->setFont(validerFont);
    form.setHelpText(helpText);
    // Whatever closed the window, the answer is the selected button.
    form.exec();
    return controls.RadioOui->isChecked();
}
