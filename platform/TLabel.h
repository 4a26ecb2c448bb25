#pragma once

#include <QLabel>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/AnsiText.h"

namespace vellomar {

// One-line label that sizes itself to its text, keeping its left edge.
//
// For screen readers: with an AccessiblePrefix its accessible name is "<prefix>: <caption>" (the prefix alone
// while the caption is empty), so that the name says both what the label is and what it shows. Screen readers
// speak a label's changed name only while the label has the focus, which it never takes. So an Announced
// label is a notification for them, which says it is showing at every new non-empty caption: Orca speaks a
// notification that comes to show wherever the focus is. A ProgressIndicator label is a progress bar for
// them, named by its prefix alone, with the value SetProgress gives it and its caption as the value's text:
// Orca speaks a progress bar's percentage wherever the focus is.
class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE SetCaption NOTIFY CaptionChanged)
  Q_PROPERTY(QString AccessiblePrefix READ AccessiblePrefix WRITE SetAccessiblePrefix)
  Q_PROPERTY(bool Announced READ Announced WRITE SetAnnounced)
  Q_PROPERTY(bool ProgressIndicator READ ProgressIndicator WRITE SetProgressIndicator)

 public:
  explicit TLabel(QWidget* parent);

  // An empty caption also takes the progress value back to none.
  void SetCaption(const QString& caption);
  void SetCaption(const std::string& caption) { SetCaption(FromAnsi(caption)); }

  bool Announced() const { return announced_; }
  void SetAnnounced(bool on);
  bool ProgressIndicator() const { return progressIndicator_; }
  void SetProgressIndicator(bool on);
  // done of total, for screen readers; total 0 is no value.
  void SetProgress(std::int32_t done, std::int32_t total);
  std::int32_t ProgressDone() const { return progressDone_; }
  std::int32_t ProgressTotal() const { return progressTotal_; }

  QString AccessiblePrefix() const { return accessiblePrefix_; }
  void SetAccessiblePrefix(const QString& prefix);
  // What a screen reader reads for the label.
  QString SpokenText() const;

 signals:
  void CaptionChanged(const QString& caption);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void AdjustBounds();

  QString accessiblePrefix_;
  bool announced_ = false;
  bool progressIndicator_ = false;
  std::int32_t progressDone_ = 0;
  std::int32_t progressTotal_ = 0;
  std::chrono::steady_clock::time_point lastValueEvent_{};
  // Orca speaks a progress bar at most every 10 s by default: with a change told every 3 s, every 10-13 s. It
  // drops events ("deluge") once over a hundred wait in its queue, and each costs it calls into the program,
  // which during a run answers only between its pieces of work: on two busy cores under AddressSanitizer it
  // took 0.6 events a second, so that one every 500 ms had the time text dropped at the end of a long run.
  static constexpr std::chrono::seconds kValueEventInterval{3};
};

}  // namespace vellomar
