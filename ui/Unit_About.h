// The About window: the program's name and version and two links to its maker, the web page and a new
// mail to the support address.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <functional>

namespace ostrel {

// A label that acts as a link: blue, hand cursor, clicked by the mouse or, once reached with Tab, by
// Enter or Space.
class TLinkLabel final : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& Caption, QWidget* Parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    bool Pressed = false;
};

class TFormAbout final : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* Parent = nullptr);

    static QUrl WebPageUrl();
    // A new mail to the support address, its subject naming the program and its version.
    static QUrl SupportMailUrl();

    // Hands a link to the desktop; tests replace it so that nothing is opened.
    std::function<void(const QUrl&)> OpenUrl;

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    TLinkLabel* Label4 = nullptr;
    TLinkLabel* Label6 = nullptr;

    void Label4Click();
    void Label6Click();
};

}  // namespace ostrel
