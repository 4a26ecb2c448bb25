// How long the result box takes to receive the whole result text (the display interval of a run), to take
// a keystroke, a select-all and a copy, and how much memory it holds; run on Qt's offscreen platform with the
// real main window. Compare with engine_bench's ComputeEDigits/100000.
//
//   build/bench/memo_bench
//
// SetMemo1Text is what the program times as its display interval; SetMemo1TextAndPaint also lets the
// window paint the new text. The ...InQtsBox rows are the old path beside the result box's: Qt's plain text
// box set up as the result box was before it got a view of its own, at 1,000,000 and 10,000,000 digits.
// MemoryOf... counts the megabytes the process holds with the text in the box and after emptying it.
// WordBoundaryWrap shows the cost that wrapping anywhere spared Qt's box: its word-boundary wrapping of one
// long run of digits grows with the square of its length.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/EDigits.h"
#include "platform/Application.h"
#include "platform/ProcessStartup.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

std::string ResultText(std::int64_t digits) {
  // The digits' values do not matter to the box; a real result would need the engine for a million.
  std::string text = "2,";
  text.reserve(static_cast<std::size_t>(digits) + 2);
  for (std::int64_t i = 0; i < digits; ++i) {
    text += DigitChars[(i * 7 + i / 3) % 10];
  }
  return text;
}

void SetMemo1Text(benchmark::State& state, bool paint) {
  const std::string text = ResultText(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Form1->EmptyMemo1();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    Form1->SetMemo1Text(text);
    if (paint) {
      Form1->Memo1->repaint();
    }
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
}

void WordBoundaryWrap(benchmark::State& state) {
  const QString text = QString::fromLatin1(ResultText(state.range(0)));
  // A plain Qt box in the result box's place: the result box itself would choose to wrap anywhere.
  QPlainTextEdit box(Form1);
  box.setGeometry(Form1->Memo1->geometry());
  box.setFont(Form1->Memo1->font());
  box.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  box.show();
  for (auto _ : state) {
    state.PauseTiming();
    box.clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    box.setPlainText(text);
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
}

// The old path: Qt's plain text box set up as the result box used to be (wrapping anywhere, left to right,
// no shaping), in the result box's place.
class OldResultBox : public QPlainTextEdit {
 public:
  OldResultBox() : QPlainTextEdit(Form1) {
    setGeometry(Form1->Memo1->geometry());
    QFont unshaped = Form1->Memo1->font();
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAnywhere);
    document()->setDefaultTextOption(option);
    setWordWrapMode(QTextOption::WrapAnywhere);
    show();
  }
};

// Resident memory of this process in megabytes.
double ResidentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
      resident = 0;
    }
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void SendKey(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(box, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(box, &release);
  QCoreApplication::processEvents();
  box->repaint();
}

// One digit typed into the middle of a result of state.range(0) digits, with the repaint that follows: Qt's
// box lays out the whole paragraph again for every change in it, the result box only the lines it shows.
void KeystrokeInTheResultBox(benchmark::State& state) {
  const double before = ResidentMegabytes();
  Form1->SetMemo1Text(ResultText(state.range(0)));
  Form1->Memo1->setFocus();
  Form1->Memo1->SetSelection(state.range(0) / 2, state.range(0) / 2);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    SendKey(Form1->Memo1, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
  state.counters["MB"] = ResidentMegabytes() - before;
  Form1->EmptyMemo1();
}

void KeystrokeInQtsBox(benchmark::State& state) {
  const double before = ResidentMegabytes();
  auto box = std::make_unique<OldResultBox>();
  box->setPlainText(QString::fromLatin1(ResultText(state.range(0))));
  box->setFocus();
  QTextCursor cursor = box->textCursor();
  cursor.setPosition(static_cast<int>(state.range(0) / 2));
  box->setTextCursor(cursor);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    SendKey(box.get(), Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
  state.counters["MB"] = ResidentMegabytes() - before;
}

// Ctrl+A and then Ctrl+C, each with its repaint: the whole text selected (and, on X11, offered as the
// primary selection) and put on the clipboard.
void SelectAllAndCopyInTheResultBox(benchmark::State& state) {
  Form1->SetMemo1Text(ResultText(state.range(0)));
  Form1->Memo1->setFocus();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    SendKey(Form1->Memo1, Qt::Key_A, Qt::ControlModifier, QString());
    SendKey(Form1->Memo1, Qt::Key_C, Qt::ControlModifier, QString());
    state.PauseTiming();
    Form1->Memo1->SetSelection(0, 0);
    QGuiApplication::clipboard()->clear();
    state.ResumeTiming();
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
  Form1->EmptyMemo1();
}

void SelectAllAndCopyInQtsBox(benchmark::State& state) {
  auto box = std::make_unique<OldResultBox>();
  box->setPlainText(QString::fromLatin1(ResultText(state.range(0))));
  box->setFocus();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    SendKey(box.get(), Qt::Key_A, Qt::ControlModifier, QString());
    SendKey(box.get(), Qt::Key_C, Qt::ControlModifier, QString());
    state.PauseTiming();
    box->moveCursor(QTextCursor::Start);
    QGuiApplication::clipboard()->clear();
    state.ResumeTiming();
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
}

// The memory the result box holds for a result of state.range(0) digits, and what stays when it has been
// emptied (counters in MB, against the process before the text came).
void MemoryOfTheResultBox(benchmark::State& state) {
  const std::string text = ResultText(state.range(0));
  Form1->EmptyMemo1();
  QCoreApplication::processEvents();
  const double before = ResidentMegabytes();
  double holding = 0;
  for (auto _ : state) {
    Form1->SetMemo1Text(text);
    Form1->Memo1->repaint();
    holding = ResidentMegabytes() - before;
    Form1->EmptyMemo1();
    QCoreApplication::processEvents();
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
  state.counters["holding_MB"] = holding;
  state.counters["emptied_MB"] = ResidentMegabytes() - before;
}

void MemoryOfQtsBox(benchmark::State& state) {
  const QString text = QString::fromLatin1(ResultText(state.range(0)));
  auto box = std::make_unique<OldResultBox>();
  QCoreApplication::processEvents();
  const double before = ResidentMegabytes();
  double holding = 0;
  for (auto _ : state) {
    box->setPlainText(text);
    box->repaint();
    holding = ResidentMegabytes() - before;
    box->clear();
    QCoreApplication::processEvents();
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
  state.counters["holding_MB"] = holding;
  state.counters["emptied_MB"] = ResidentMegabytes() - before;
}

// Repainting the edit box holding a text of state.range(0) characters, as every blink of its caret does.
// Lengths past TEdit::kLongestText lift the limit, to show what it spares.
void PaintTheEditBox(benchmark::State& state) {
  Form1->Edit1->setMaxLength(std::max<int>(TEdit::kLongestText, static_cast<int>(state.range(0))));
  Form1->Edit1->setText(QString::fromLatin1(ResultText(state.range(0) - 2)));
  Form1->Edit1->setFocus();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    Form1->Edit1->repaint();
  }
  Form1->Edit1->setText(QStringLiteral("10000"));
  Form1->Edit1->setMaxLength(TEdit::kLongestText);
  state.counters["characters"] = static_cast<double>(state.range(0));
}

BENCHMARK(PaintTheEditBox)
    ->Arg(TEdit::kLongestText)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PaintTheEditBox)->Arg(50000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Side by side, the old path first: the 10,000,000-digit rows of Qt's box take seconds an iteration.
BENCHMARK(KeystrokeInQtsBox)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeInQtsBox)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(KeystrokeInTheResultBox)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAllAndCopyInQtsBox)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAllAndCopyInQtsBox)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SelectAllAndCopyInTheResultBox)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryOfQtsBox)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MemoryOfTheResultBox)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(SetMemo1Text, SetMemo1Text, false)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SetMemo1Text, SetMemo1TextAndPaint, true)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WordBoundaryWrap)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace vellomar

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vellomar::Application = new vellomar::TApplication();
  vellomar::Application->SetTitle(QStringLiteral("Vellomar"));
  vellomar::Application->CreateForm(vellomar::Form1);
  vellomar::Form1->ShowWithCommand(vellomar::StartupShowCommand());
  QCoreApplication::processEvents();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  delete vellomar::Application;
  vellomar::Application = nullptr;
  return 0;
}
