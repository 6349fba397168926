// The headers panel above the message views: every From, Reply-To and Sender address of the selected
// message in one drop-down box, every To, Cc and Bcc address in another, the whole subject, why the
// message is in its list, and two lamps that light when someone other than the sender is to get the
// replies, or when the message went to more people than one.
//
// UI thread only. The panel keeps nothing but what its controls show: a repaint or a sort of the views
// does not refresh it.
#pragma once

#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

#include "Unit_MyMessage.h"

class QComboBox;
class QLineEdit;

namespace ostrel {

// One address of a box: the name in double quotes, then the address in angle brackets when there is
// one; the bare address when there is no name (empty when there is neither).
std::string AddressLine(const EmailAddressItem& A);

// What the panel shows for one message. Texts are Windows-1251 bytes.
struct TDetails {
    std::vector<std::string> FromLines, ToLines;
    std::string Subject;
    std::string Reason;
    // Where in Reason the evidence's sentence begins, when Reason tells it after the reason itself.
    std::size_t EvidenceAt = std::string::npos;
    bool ReplySenderLit = false, SeveralRecipientsLit = false;
    bool operator==(const TDetails&) const = default;
};

// ListViewAllSelect without the window. The From box: the From line, then "*** REPLY TO ***" and the
// Reply-To lines, then "*** SENDER ***" and the Sender line, each group only when present. The To box:
// the To lines, then "*** COPY ***" and the Cc lines, then "*** BLIND COPY ***" and the Bcc lines.
// The Reply-To/Sender lamp lights for a Reply-To or Sender address that differs from the From address
// without regard to case; the recipients lamp for more than one To address or any Cc or Bcc. The reason
// is the message's, or the note that none was recorded (ShownReason).
TDetails DetailsOf(const TMyMessage& M);

// A round indicator lamp of 13 × 13 pixels: green at rest, lime when lit. Its accessible description
// says which, so that the state is not told by colour alone.
class TLampShape : public QWidget {
    Q_OBJECT
public:
    TLampShape(const QString& ToolTip, const QString& AccessibleName, QWidget* Parent = nullptr);
    void SetLit(bool On);
    bool Lit() const;
    QColor Colour() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool On = false;
};

// Panel1: 114 pixels high, four rows with bold labels ("From", "To", "Subject", "Why"); the boxes stretch
// with the window and the lamps stay at the right edge. Choosing a line in a box only shows that line.
// The subject and the reason are read-only lines the keyboard can reach and select in.
class TDetailsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDetailsPanel(QWidget* Parent = nullptr);

    // Shows message M in place of whatever was shown.
    void ListViewAllSelect(const TMyMessage& M);
    // Both boxes, the subject and the reason empty, both lamps at rest. Also while the panel is hidden,
    // so that it never shows lines of an earlier selection when it appears again.
    void ClearFields();
    // What the controls show now.
    const TDetails& Shown() const;

    QComboBox* const ComboBoxFrom;
    QComboBox* const ComboBoxTo;
    QLineEdit* const EditSubject;
    QLineEdit* const EditReason;
    TLampShape* const ShapeReplySender;
    TLampShape* const ShapeSeveralRecipients;

private:
    void Show(TDetails D);

    TDetails Current;
};

}  // namespace ostrel
