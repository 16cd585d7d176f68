// The window's Smart Care page: one centred column of the completion actions, the stage
// title and the four module cards in two rows, with the scan error as a card over it and
// the stop and reset confirmations as alerts. It keeps nothing of its own: after each
// change of the scanner or a module it re-reads them and brings every part in line.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/pictured_texts.h"
#include "platform/core/signal.h"
#include "smartcare/smart_care_scanner.h"
#include "smartcare/viewmodel/smart_care_card_arrangement.h"

class QMessageBox;

namespace brivane::kit {
class AnimatedValue;
class ShadowCaster;
}  // namespace brivane::kit

namespace brivane::smartcare::ui {

class SmartCareCapsuleButton;
class SmartCareTaskCard;

// The scan error: a warning, "Scan Error" and the message as it came, on the material. It
// comes and goes with a fade and a scale from 0.98.
class SmartCareErrorCard : public QWidget {
  public:
    explicit SmartCareErrorCard(QWidget* parent);
    // The message as plain text; the card takes the size it needs.
    void setMessage(const std::string& message);
    QSize sizeHint() const override;
    // 0 gone, 1 fully there.
    void setPresence(double presence);
    double presence() const { return presence_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF messageRect(double width) const;
    double contentHeight(double width) const;

    QString message_;
    double presence_ = 1;
    kit::ShadowCaster* shadow_;
};

// The four cards at their places, moving by one spring when the arrangement changes.
class SmartCareCardGrid : public QWidget {
    Q_OBJECT
  public:
    SmartCareCardGrid(std::shared_ptr<SmartCareScanner> scanner,
                      std::function<void(const AnyScannerModulePtr&)> onOpenModuleDetails,
                      QWidget* parent = nullptr);

    // Lays the cards out for the content width and the scanner's state.
    void sync(double contentWidth);
    SmartCareTaskCard* card(int position) const;
    // The arrangement's height, which the column is centred by.
    double arrangedHeight() const { return gridHeight_; }
    // The card rectangles the layout is heading to.
    QRectF targetRect(int position) const { return to_[position]; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Whether a card moved.
    bool place();

    std::shared_ptr<SmartCareScanner> scanner_;
    std::array<SmartCareTaskCard*, 4> cards_{};
    std::array<QRectF, 4> from_{};
    std::array<QRectF, 4> to_{};
    std::string layoutKey_;
    double gridHeight_ = 0;  // the arrangement's, without cards still on their way
    kit::AnimatedValue* progress_;
    QWidget* dim_;
    QImage shadows_;  // every card's shadow, drawn for `shadowsKey_`'s places and looks
    std::vector<double> shadowsKey_;
};

class SmartCareView : public QWidget, public kit::PicturedTexts {
    Q_OBJECT
  public:
    struct Actions {
        // Opens the module's detail (the window opens it only when there is a result).
        std::function<void(const AnyScannerModulePtr&)> openModuleDetails;
        // Leaves the page for the dashboard, after a confirmed reset.
        std::function<void()> returnToDashboard;
    };

    SmartCareView(std::shared_ptr<SmartCareScanner> scanner, Actions actions,
                  QWidget* parent = nullptr);
    ~SmartCareView() override;

    void sync();

    SmartCareCardGrid* grid() const { return grid_; }
    SmartCareCapsuleButton* restartButton() const { return restart_; }
    SmartCareCapsuleButton* viewLogButton() const { return viewLog_; }
    SmartCareErrorCard* errorCard() const { return errorCard_; }
    QMessageBox* stopAlert() const;
    QMessageBox* resetAlert() const;
    QMessageBox* lastCopyAlert() const;
    // The stage title as drawn, its opacity and its blur.
    const std::string& shownTitle() const { return title_; }
    double titleOpacity() const;
    double titleBlur() const;
    // The completion row's opacity as it fades in or out.
    double completionRowOpacity() const;
    // The stage title, as its picture holds it.
    void paintPicturedTexts(QPainter& painter) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layOut();
    void syncAlerts();
    double titleHeight() const;
    // Where the stage title is drawn, its font and its colour.
    struct TitleLine {
        QFont font;
        QColor color;
        QRectF box;
    };
    TitleLine titleLine() const;

    std::shared_ptr<SmartCareScanner> scanner_;
    Actions actions_;
    SmartCareCardGrid* grid_;
    SmartCareCapsuleButton* restart_;
    SmartCareCapsuleButton* viewLog_;
    SmartCareErrorCard* errorCard_;
    std::string title_;
    bool titleLarge_ = false;
    kit::AnimatedValue* titleOpacity_;
    QImage titleImage_;  // the title drawn sharp, blurred from it while it fades
    std::string titleImageKey_;
    kit::AnimatedValue* rowOpacity_;
    kit::AnimatedValue* errorPresence_;
    double columnTop_ = 0;
    bool paintedResult_ = false;  // whether the title was last drawn for a result
    QPointer<QMessageBox> stopAlert_;
    QPointer<QMessageBox> resetAlert_;
    QPointer<QMessageBox> lastCopyAlert_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::smartcare::ui
