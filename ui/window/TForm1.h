#pragma once

#include <QString>

#include <string>

#include "platform/Application.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "ui/WindowOperations.h"

namespace vellomar {

// The main window. Its controls, their values and the binding of Button1's OnClick come from the layout
// TForm1.ui; the class binds them and delegates the calculation to RunCalculation.
class TForm1 : public TForm, public WindowOperations {
  Q_OBJECT

 public:
  // The layout compiled into the program.
  static inline const QString kLayoutResource = QStringLiteral(":/TForm1.ui");

  explicit TForm1(TApplication* owner, const QString& layoutResource = kLayoutResource);
  ~TForm1() override;

  TEdit* Edit1 = nullptr;
  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;

  void Button1Click(TObject* Sender);

  std::string ReadEdit1Text() override;
  void EmptyMemo1() override;
  void SetMemo1Text(const std::string& text) override;
  void SetLabel3Caption(const std::string& text) override;
  void SetLabel3Progress(std::int32_t done, std::int32_t count) override;
  void SetLabel2Caption(const std::string& text) override;
  void ProcessMessages() override;
  void KeepAlive() override;
};

// The one main window; empty until its creation begins and again if that fails.
extern TForm1* Form1;

}  // namespace vellomar
