// The status query: eleven questions to the selected display, their raw replies kept in the query
// window and their decoded values shown in the diagnostics panel.
#include <QPainter>
#include <QPushButton>

#include "link/commandframes.h"
#include "link/queryreplies.h"
#include "link/unitcomms.h"
#include "link/unitquery.h"
#include "link/unitserialfail.h"
#include "locations/unitcomponents.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

namespace {

// These offsets are shared by SwitchBankPicture and CreateDiagnosticsPanel, which places lever i
// at the bank's origin plus LeverLeft + i * LeverPitch. Changing them in only one place misaligns
// the on-levers.
constexpr int LeverPitch = 15;  // switch bank: one lever slot every 15 pixels
constexpr int LeverLeft = 6;    // first slot from the bank's left edge
constexpr int LeverTop = 12;

// A bank of eight levers, all off (down), numbered 1 to 8 below an "ON" mark.
QImage SwitchBankPicture() {
    // The width is 6 * 2 + 15 * 8 - 3 = 129. The last slot starts at 6 + 7 * 15 = 111 and ends at
    // 123, and a 6-pixel margin follows it. The height of 48 holds the 38-pixel bank and the digit
    // row drawn at y 38.
    QImage image(LeverLeft * 2 + LeverPitch * 8 - 3, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(178, 34, 34));
    p.setPen(QColor(90, 10, 10));
    p.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1, 37), 3, 3);
    QFont f = p.font();
    f.setPixelSize(8);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(2, 1, 30, 10), Qt::AlignLeft | Qt::AlignTop, "ON");
    for (int i = 0; i < 8; ++i) {
        const int x = LeverLeft + i * LeverPitch;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        // Each slot is a dark 12 by 22 rectangle whose light knob sits in its lower half (from y
        // 11), which draws the lever off.
        p.drawRect(x, LeverTop, 12, 22);
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(x + 1, LeverTop + 11, 10, 10);
        p.setPen(Qt::black);
        p.drawText(QRect(x, 38, 12, 10), Qt::AlignCenter, QString::number(i + 1));
    }
    return image;
}

// One lever in the on (up) position, drawn over its slot of the bank.
QImage LeverOnPicture() {
    // The on picture has exactly the slot's size with its knob in the upper half, so placing it
    // over a slot hides the off knob completely.
    QImage image(12, 22, QImage::Format_ARGB32);
    image.fill(QColor(40, 40, 40));
    QPainter p(&image);
    p.fillRect(1, 1, 10, 10, QColor(235, 235, 235));
    return image;
}

// Each label is 17 pixels high and plain text, so replies from the display are never read as
// rich-text markup.
QLabel* PlainLabel(QWidget* parent, const char* caption, int x, int y, int w) {
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, 17);
    return l;
}

// The configuration memo's lines, as the lookups read them.
std::vector<std::string> ConfigLines() {
    // The memo is read again on every call, so the lines reflect whatever the last configuration
    // step put there; FormQuery must exist.
    std::vector<std::string> lines;
    for (const QString& line : FormQuery->MemoConfig->toPlainText().split('\n'))
        lines.push_back(StdL1(line));
    return lines;
}

int Bottom(const QWidget* w) {
    return w->y() + w->height();
}

}  // namespace

// Builds the diagnostics panel hidden. BitBtnQueryDisplayClick fills, sizes and shows it, and the
// Done button hides it again.
void TFormKVR::CreateDiagnosticsPanel() {
    GroupBoxSimpleDiagnostics = new QGroupBox(" Diagnostics ", ClientArea);
    GroupBoxSimpleDiagnostics->setGeometry(20, 72, 420, 300);
    LabelStatus = PlainLabel(GroupBoxSimpleDiagnostics, "", 10, 26, 230);
    BitBtnQueryDisplay = new QPushButton("Query Display", GroupBoxSimpleDiagnostics);
    BitBtnQueryDisplay->setGeometry(245, 22, 95, 25);
    ButtonDignosticsDone = new QPushButton("Done", GroupBoxSimpleDiagnostics);
    ButtonDignosticsDone->setGeometry(345, 22, 65, 25);

    GroupBoxQuery = new QGroupBox("Display Information", GroupBoxSimpleDiagnostics);
    GroupBoxQuery->setGeometry(10, 56, 400, 330);
    int y = 22;
    // Each row moves y down 20 pixels, so rows stack in call order: serial number at 22, failed
    // LEDs at 162, width and height at 182, FPGA at 202 and font 4 at 282.
    auto pair = [&](QLabel*& caption, QLabel*& value, const char* text, int width = 240) {
        caption = PlainLabel(GroupBoxQuery, text, 10, y, 120);
        value = PlainLabel(GroupBoxQuery, "", 135, y, width);
        y += 20;
    };
    pair(LabelSerialNoLabel, LabelSerialNumber, "Serial Number:", 120);
    pair(LabelPCBtypeLabel, LabelPCBtype, "PCB Type:", 120);
    pair(LabelDisplayFWLabel, LabelDisplayFW, "Firmware:", 120);
    pair(LabelDisplayLoaderLabel, LabelLoader, "Last-seen Loader*:");
    pair(LabelDisplayDateLabel, LabelDisplayDate, "Date:");
    pair(LabelDisplayTimeLabel, LabelDisplayTime, "Time:");
    pair(LabelDisplayBrightLabel, LabelBrightness, "Brightness:");
    pair(LabelFailedLEDsLabel, LabelFailedLEDs, "Failed LEDs:");
    // Width and height share a row, each with its warning picture.
    const int sizeTop = y;
    pair(LabelDisplayWidthLabel, LabelDisplayWidth, "Width:", 70);
    // The height pair is placed by hand at sizeTop and does not advance y, so it shares the width
    // row.
    LabelDisplayHeightLabel = PlainLabel(GroupBoxQuery, "Height:", 230, sizeTop, 50);
    LabelDisplayHeight = PlainLabel(GroupBoxQuery, "", 280, sizeTop, 75);
    pair(LabelDisplayPLDLabel, LabelDisplayPLD, "FPGA Version:");
    for (int n = 0; n < 4; ++n) {
        const std::string caption = "Font " + std::to_string(n + 1) + ":";
        pair(LabelDisplayFontLabel[size_t(n)], LabelFont[size_t(n)], caption.c_str());
    }

    ImageSw2 = new TImage(GroupBoxQuery);
    ImageSw2->SetPicture(SwitchBankPicture());
    ImageSw2->move(265, 20);
    const QImage lever = LeverOnPicture();
    // Eight separate on-lever images sit over the bank's slots; showing or hiding each one sets
    // that lever's position.
    for (int i = 0; i < 8; ++i) {
        ImageSWon[size_t(i)] = new TImage(GroupBoxQuery);
        ImageSWon[size_t(i)]->SetPicture(lever);
        ImageSWon[size_t(i)]->move(ImageSw2->x() + LeverLeft + i * LeverPitch,
                                   ImageSw2->y() + LeverTop);
    }
    // Without FormComponents both warning pictures are empty images.
    const QImage warning = FormComponents
                               ? FormComponents->IconWarningTriangle->Picture.scaledToHeight(
                                     16, Qt::SmoothTransformation)
                               : QImage();
    ImageWarningWidth = new TImage(GroupBoxQuery);
    ImageWarningWidth->SetPicture(warning);
    ImageWarningWidth->move(207, sizeTop);
    // These hints are only defaults; a query that finds a size mismatch replaces them with the
    // exact numbers.
    SetHint(ImageWarningWidth, "Actual width different to expected width.");
    ImageWarningHeight = new TImage(GroupBoxQuery);
    ImageWarningHeight->SetPicture(warning);
    ImageWarningHeight->move(357, sizeTop);
    SetHint(ImageWarningHeight, "Actual number of lines different to expected number of lines.");
    GroupBoxQuery->hide();
    GroupBoxSimpleDiagnostics->hide();

    connect(BitBtnQueryDisplay, &QPushButton::clicked, this, [this] { BitBtnQueryDisplayClick(); });
    // Done also clears DialogOpen, so other panels may be opened again.
    connect(ButtonDignosticsDone, &QPushButton::clicked, this, [this] {
        GroupBoxSimpleDiagnostics->hide();
        DialogOpen = false;
    });
}

bool TFormKVR::GetConfigValue(const std::string& key, std::string& value, char terminator) {
    return query::GetConfigValue(ConfigLines(), key, value, terminator);
}

void TFormKVR::BitBtnQueryDisplayClick() {
    display* d = Selected();
    // Without a selected display, the query window or the comms window, the click does nothing.
    if (!d || !FormQuery || !FormComms) return;
    TFormQuery* q = FormQuery;
    // The raw-reply labels are cleared first so no reply from an earlier query is left beside the
    // new ones.
    for (QLabel* l : {q->LabelDate, q->LabelEstatus, q->LabelHstatus, q->LabelSwitch, q->LabelSerNo,
                      q->LabelOstatus, q->LabelTime, q->LabelFWver, q->LabelBright, q->LabelMaxBr,
                      q->LabelMinBr})
        l->clear();
    BitBtnQueryDisplay->setEnabled(false);
    ButtonDignosticsDone->setEnabled(false);

    query::QueryReplies r;
    // The table fixes the order of the eleven commands. label receives the raw reply text, and
    // reply copies it into the QueryReplies that DecodeQuery reads. Config Z, hardware status and
    // O status are only shown raw.
    const struct {
        const char* status;
        const char* body;
        QLabel* label;       // none: the configuration goes into MemoConfig
        std::string* reply;  // where the decoder finds it
        bool serialHelp;     // a failure also shows the serial-failure help
    } steps[] = {
        {"Querying display date.", "!?d]", q->LabelDate, &r.date, false},
        {"Querying display time.", "!?t]", q->LabelTime, &r.time, false},
        {"Querying config Z.", "!?z]", q->LabelConfigZ, nullptr, false},
        {"Querying E status.", "!?e]", q->LabelEstatus, &r.estatus, false},
        {"Querying hardware status.", "!?h]", q->LabelHstatus, nullptr, false},
        {"Querying hardware switches.", "!?j]", q->LabelSwitch, &r.switches, true},
        {"Querying serial number.", "!?n]", q->LabelSerNo, &r.serialNumber, false},
        {"Querying O status.", "!?o]", q->LabelOstatus, nullptr, false},
        {"Querying firmware version.", "!?v]", q->LabelFWver, &r.firmware, false},
        {"Querying brightness.", "!?b]", q->LabelBright, &r.brightness, true},
        {"Querying display configuration.", "!??]", nullptr, nullptr, false},
    };
    for (const auto& step : steps) {
        LabelStatus->setText(step.status);
        // The status must show while the transaction holds the thread.
        GroupBoxSimpleDiagnostics->repaint();
        const std::string command = frames::Frame(d->Address, step.body);
        std::string reply;
        // Steps with a label get their reply back as a string. The configuration step instead
        // passes MemoConfig to SendCommand, and ConfigLines later reads that memo.
        const bool ok = step.label
                            ? FormComms->SendCommand(true, nullptr, command.c_str(), &reply)
                            : FormComms->SendCommand(true, q->MemoConfig, command.c_str(), nullptr);
        // The first failed step ends the whole query: later commands are not sent and nothing is
        // decoded. Only the switch and brightness steps also open the serial-failure help.
        if (!ok) {
            if (step.serialHelp && FormSerialFail) platform::Prompt().ExecModal(FormSerialFail);
            return;
        }
        if (step.label) step.label->setText(L1(reply));
        if (step.reply) *step.reply = reply;
    }
    // The lines are read after the loop so they include what the configuration step left in the
    // memo.
    r.configLines = ConfigLines();

    query::QueryContext c;
    c.address = d->Address;
    c.name = d->Name;
    c.boardType = d->BoardType;
    c.width = d->Width;
    c.height = d->Height;
    c.reportedWidth = d->ReportedWidth;
    c.reportedHeight = d->ReportedHeight;
    c.usDate = FormSettings->CheckBoxUSdateFormat->isChecked();
    // The loader version is taken from the query window's label rather than from a reply of this
    // run.
    c.loaderVersion = StdL1(q->LabelLoaderVersion->text());
    const query::QueryView v = query::DecodeQuery(r, c);

    StatusBarMain->showMessage(L1(v.statusBar));
    FormLog->AddToLog(true, 0, "INFORMATION", v.statusBar, true, true);
    LabelStatus->setText(L1(v.statusLabel));

    // Every caption and value is hidden first, so only fields decoded in this run become visible;
    // the show lambda reveals a pair only when its Pair is marked shown.
    const std::pair<QLabel*, QLabel*> pairs[] = {
        {LabelSerialNoLabel, LabelSerialNumber},       {LabelPCBtypeLabel, LabelPCBtype},
        {LabelFailedLEDsLabel, LabelFailedLEDs},       {LabelDisplayBrightLabel, LabelBrightness},
        {LabelDisplayDateLabel, LabelDisplayDate},     {LabelDisplayTimeLabel, LabelDisplayTime},
        {LabelDisplayFWLabel, LabelDisplayFW},         {LabelDisplayWidthLabel, LabelDisplayWidth},
        {LabelDisplayHeightLabel, LabelDisplayHeight}, {LabelDisplayPLDLabel, LabelDisplayPLD},
        {LabelDisplayLoaderLabel, LabelLoader},        {LabelDisplayFontLabel[0], LabelFont[0]},
        {LabelDisplayFontLabel[1], LabelFont[1]},      {LabelDisplayFontLabel[2], LabelFont[2]},
        {LabelDisplayFontLabel[3], LabelFont[3]},
    };
    ImageSw2->hide();
    for (TImage* lever : ImageSWon) lever->hide();
    for (auto [caption, value] : pairs) {
        caption->hide();
        value->hide();
    }
    // With setText false the value label keeps its earlier text; this is used for the PCB type
    // when the serial-number reply gave no board type.
    auto show = [](QLabel* caption, QLabel* value, const query::Pair& p, bool setText = true) {
        if (!p.shown) return;
        if (setText) value->setText(L1(p.text));
        caption->show();
        value->show();
    };
    show(LabelDisplayLoaderLabel, LabelLoader, v.loader);
    if (v.switchPicture) {
        ImageSw2->show();
        // The bank shows only when a switch reply arrived; otherwise it and all on-levers stay
        // hidden from the reset above.
        for (size_t i = 0; i < 8; ++i) ImageSWon[i]->setVisible(v.levers[i]);
    }
    show(LabelSerialNoLabel, LabelSerialNumber, v.serialNumber);
    show(LabelPCBtypeLabel, LabelPCBtype, v.pcbType, !v.keepPcbType);
    show(LabelFailedLEDsLabel, LabelFailedLEDs, v.failedLeds);
    show(LabelDisplayDateLabel, LabelDisplayDate, v.date);
    show(LabelDisplayTimeLabel, LabelDisplayTime, v.time);
    show(LabelDisplayFWLabel, LabelDisplayFW, v.firmware);
    show(LabelDisplayWidthLabel, LabelDisplayWidth, v.width);
    show(LabelDisplayHeightLabel, LabelDisplayHeight, v.height);
    // Both warnings are reset on every run; a hint is replaced only when its warning shows.
    ImageWarningHeight->setVisible(v.warnHeight);
    if (v.warnHeight) SetHint(ImageWarningHeight, v.warnHeightHint);
    ImageWarningWidth->setVisible(v.warnWidth);
    if (v.warnWidth) SetHint(ImageWarningWidth, v.warnWidthHint);
    // FPGA version, fonts and brightness limits exist only for board type 1, and only then are the
    // min and max labels of the query window updated.
    if (d->BoardType == 1) {
        show(LabelDisplayPLDLabel, LabelDisplayPLD, v.pld);
        for (size_t n = 0; n < 4; ++n) {
            LabelFont[n]->setText(L1(v.fonts[n].text));
            show(LabelDisplayFontLabel[n], LabelFont[n], v.fonts[n]);
        }
        if (v.minBrSet) q->LabelMinBr->setText(L1(v.minBr));
        if (v.maxBrSet) q->LabelMaxBr->setText(L1(v.maxBr));
    }
    show(LabelDisplayBrightLabel, LabelBrightness, v.brightness);

    // For board type 1 the box ends 10 pixels below font 4: 282 + 17 + 10 = 309. Otherwise it is
    // 182 + 17 + 20 = 219, measured from the width row. The outer panel then becomes 56 + 309 + 20
    // = 385 or 56 + 219 + 20 = 295 pixels high.
    GroupBoxQuery->resize(GroupBoxQuery->width(),
                          d->BoardType == 1
                              ? Bottom(LabelFont[3]) + 10
                              : LabelDisplayWidth->y() + LabelDisplayHeight->height() + 20);
    GroupBoxQuery->hide();
    GroupBoxSimpleDiagnostics->resize(GroupBoxSimpleDiagnostics->width(),
                                      Bottom(GroupBoxQuery) + 20);
    PlacePanelAtIcon(GroupBoxSimpleDiagnostics);
    ButtonDignosticsDone->setEnabled(true);
    BitBtnQueryDisplay->setEnabled(true);
    // The information box is shown again only after both boxes are sized and the panel is placed.
    GroupBoxQuery->show();
}
