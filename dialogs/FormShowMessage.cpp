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

constexpr int ModalResultOk = 1;
constexpr int LabelMaxLength = 300;
constexpr int HeightGrowthFrom = 400;
constexpr int PanelWidthMargin = 10;
constexpr int PanelHeightMargin = 85;
constexpr int ValiderLeft = 145;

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
    return SplitLines(text).join(QLatin1Char('\n'));
}

} // namespace

TShowMessageForm::TShowMessageForm(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::TShowMessageForm>()) {
    FUi->setupUi(this);
    // Single fixed border, a title without buttons or system menu, above
    // every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    applyFonts();
    FAnchoredSize = size();
    // The native window gives the frame that the size bounds include.
    create();
    applyConstraints();
    connect(FUi->Valider, &QPushButton::clicked, this, &TShowMessageForm::ValiderClick);
    // The viewer's own failures are shown there; whatever else fails in
    // the help goes to the standard error box, as for any handler.
    connect(FUi->btnAides, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnAidesClick(); }); });
}

TShowMessageForm::~TShowMessageForm() = default;

void TShowMessageForm::applyFonts() {
    setFont(sansSerif(13));
    QFont labelFont(QStringLiteral("MS Sans Serif"));
    labelFont.setPointSizeF(9.75);
    FUi->LabelMsg->setFont(labelFont);
    FUi->Panel1->setFont(sansSerif(13));
    FUi->RadioGroup->setFont(sansSerif(16));
}

void TShowMessageForm::SetMessageText(const QString& Text) {
    FMessageText = Text;
    const int length = static_cast<int>(Text.size());
    if (length <= LabelMaxLength) {
        FUi->LabelMsg->setText(shownText(Text));
        return;
    }
    FUi->Panel1->setVisible(true);
    FUi->Panel1->setText(shownText(Text));
    setOuterWidth(std::max(outerSize().width(), length / 2));
    FUi->Panel1->resize(outerSize().width() - PanelWidthMargin, FUi->Panel1->height());
    if (length > HeightGrowthFrom) {
        setOuterHeight(outerSize().height() + (length - HeightGrowthFrom) / 2);
        FUi->Panel1->resize(FUi->Panel1->width(), outerSize().height() - PanelHeightMargin);
    }
}

QSize TShowMessageForm::outerSize() const {
    return size() + FrameExtent(*this);
}

void TShowMessageForm::applyConstraints() {
    setMinimumSize(MinOuterSize - FrameExtent(*this));
    setMaximumSize(MaxOuterSize - FrameExtent(*this));
}

// The size bounds of the widget clip the new size, so what is read back
// afterwards is the bounded size.
void TShowMessageForm::setOuterWidth(int width) {
    resize(width - FrameExtent(*this).width(), height());
    followAnchors();
}

void TShowMessageForm::setOuterHeight(int height) {
    resize(width(), height - FrameExtent(*this).height());
    followAnchors();
}

// Called on every resize, including those made before the window is shown,
// whose resize events Qt holds back until then.
void TShowMessageForm::followAnchors() {
    const QSize growth = size() - FAnchoredSize;
    if (growth.isNull()) {
        return;
    }
    FAnchoredSize = size();
    const auto follow = [growth](QWidget* control, Anchors anchors) {
        control->setGeometry(anchoredGeometry(control->geometry(), anchors, growth));
    };
    follow(FUi->Valider, {.left = true, .right = false, .bottom = true});
    follow(FUi->LabelMsg, {.left = true, .right = true, .bottom = false});
    follow(FUi->Panel1, {.left = true, .right = true, .bottom = false});
    follow(FUi->RadioGroup, {.left = true, .right = false, .bottom = true});
    follow(FUi->btnAides, {.left = false, .right = true, .bottom = true});
}

void TShowMessageForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    followAnchors();
}

void TShowMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    CentreOnScreen(*this);
}

void TShowMessageForm::FormShow() {
    FUi->Valider->setVisible(true);
    FUi->Panel1->setText(shownText(FMessageText));
    FUi->Valider->setFocus();
}

void TShowMessageForm::keyPressEvent(QKeyEvent* event) {
    if (!ClickFocusedButton(*this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

// Escape and a close request from the window system both end up here;
// QDialog keeps the window open when this leaves it visible.
void TShowMessageForm::reject() {}

void TShowMessageForm::ValiderClick() {
    done(ModalResultOk);
}

void TShowMessageForm::SetHelpText(const QString& HelpText) {
    FHelpText = HelpText;
    FUi->btnAides->setVisible(!FHelpText.isEmpty());
}

void TShowMessageForm::btnAidesClick() {
    if (!FHelpText.isEmpty()) {
        ShowText(FHelpText, QStringLiteral("Aides"));
    }
}

void ShowInfoMessage(const QString& Text) {
    TShowMessageForm form;
    form.SetMessageText(Text);
    form.ui().Valider->move(ValiderLeft, form.ui().Valider->y());
    form.exec();
}

bool AskYesNo(const QString& Question, bool DefaultYes, const QString& HelpText) {
    TShowMessageForm form;
    Ui::TShowMessageForm& controls = form.ui();
    form.SetMessageText(Question);
    controls.RadioOui->setChecked(DefaultYes);
    controls.RadioNon->setChecked(!DefaultYes);
    controls.RadioGroup->setVisible(true);
    controls.Valider->setVisible(true);
    controls.Valider->move(ValiderLeft, controls.Valider->y());
    controls.Valider->setText(QStringLiteral("Valider"));
    QFont validerFont = controls.Valider->font();
    validerFont.setPointSize(10);
    controls.Valider->setFont(validerFont);
    form.SetHelpText(HelpText);
    // Whatever closed the window, the answer is the selected button.
    form.exec();
    return controls.RadioOui->isChecked();
}
