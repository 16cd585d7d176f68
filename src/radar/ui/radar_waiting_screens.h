// The two screens between the drop and the review: the scanning screen (a turning ring
// around the application's icon, its name and the scan's progress line) and the error
// screen (the failure and a Back button). Both are built from plain values.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace brivane::kit {
class AnimatedValue;
}  // namespace brivane::kit

namespace brivane::radar::ui {

class RadarCapsuleButton;

class RadarScanningView : public QWidget {
    Q_OBJECT
  public:
    explicit RadarScanningView(QWidget* parent = nullptr);
    ~RadarScanningView() override;

    // A new progress line fades in while the one before fades out.
    void setMessage(const QString& message);
    void setAppName(const QString& name);
    void setIcon(const std::optional<QIcon>& icon);
    const QString& message() const { return message_; }
    QString title() const;
    // The message as drawn: one line, cut in the middle to at most 660 points.
    QString displayedMessage() const;
    double messageOpacity() const;
    // The line before the current one while it fades out; 0 once it is gone.
    const QString& outgoingMessage() const { return outgoing_; }
    double outgoingOpacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString message_;
    QString outgoing_;
    QString appName_;
    std::optional<QIcon> icon_;
    kit::AnimatedValue* messageOpacity_;
    kit::AnimatedValue* outgoingOpacity_;
    std::uint64_t subscription_ = 0;
};

class RadarErrorView : public QWidget {
    Q_OBJECT
  public:
    RadarErrorView(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    RadarCapsuleButton* backButton() const { return back_; }
    QLabel* messageLabel() const { return message_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* symbol_;
    QLabel* message_;
    RadarCapsuleButton* back_;
    std::function<void()> retry_;
};

}  // namespace brivane::radar::ui
