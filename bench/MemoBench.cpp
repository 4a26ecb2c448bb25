// How long the result box takes to receive the whole result text: the display interval of a run. Run on
// Qt's offscreen platform with the real main window. Compare with engine_bench's ComputeEDigits/100000.
//
//   build/bench/memo_bench
//
// SetMemo1Text is what the program times as its display interval; SetMemo1TextAndPaint also lets the
// window paint the new text. WordBoundaryWrap shows the cost that wrapping anywhere avoids: Qt's
// word-boundary wrapping of one long run of digits, which grows with the square of its length.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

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

// One digit typed into the middle of a result of state.range(0) digits, with the repaint that follows: Qt
// lays out the whole paragraph again for every change in it.
void KeystrokeInTheResultBox(benchmark::State& state) {
  Form1->SetMemo1Text(ResultText(state.range(0)));
  Form1->Memo1->setFocus();
  QTextCursor cursor = Form1->Memo1->textCursor();
  cursor.setPosition(static_cast<int>(state.range(0) / 2));
  Form1->Memo1->setTextCursor(cursor);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(Form1->Memo1, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(Form1->Memo1, &release);
    QCoreApplication::processEvents();
    Form1->Memo1->repaint();
  }
  state.counters["digits"] = static_cast<double>(state.range(0));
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

BENCHMARK(KeystrokeInTheResultBox)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(SetMemo1Text, SetMemo1Text, false)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SetMemo1Text, SetMemo1TextAndPaint, true)
    ->Arg(100000)
    ->Arg(1000000)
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
