// The manager screens' search control: a magnifier at rest (38 x 34); a click expands it
// into a text field with focus (190 wide plus 11 on each side); it folds back when focus
// leaves while it is empty. Under the pointer, or holding keyboard focus folded, it shows
// the material, a white tint and an outline. Folded it is one Tab stop that opens when
// tabbed onto (or on Space or Return); Escape clears its text, then folds it back. The state
// lives in ManagerSearchFieldState; this draws it and forwards input.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "app/core/manager_search_field_state.h"
#include "app/core/manager_style.h"

namespace brivane::kit {

class AnimatedValue;
class HoverState;

class ManagerSearchField : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFoldedWidth = 38;
    static constexpr int kExpandedFieldWidth = 190;
    static constexpr int kExpandedInset = 11;
    static constexpr int kHeight = 34;

    explicit ManagerSearchField(const ManagerStyle& style, const QString& text = {},
                                QWidget* parent = nullptr);

    const ManagerSearchFieldState& state() const { return state_; }
    QString text() const { return edit_->text(); }
    // The caller's search text changed (it does not focus or expand the field by itself).
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }

    QSize sizeHint() const override;

  signals:
    // The user typed.
    void textEdited(const QString& text);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();
    // Opened by click or key: the text input takes the focus.
    void focusTextInput(Qt::FocusReason reason);
    int currentWidth() const;

    ManagerStyle style_;
    ManagerSearchFieldState state_;
    QLineEdit* edit_;
    HoverState* hover_;
    AnimatedValue* expansion_;
};

}  // namespace brivane::kit
