/*
 * Connects the calculation to the real controls: a click on Button1 passes the form itself to
 * RunCalculation as its WindowOperations, and the run calls back into the forwarders below.
 */
#include "ui/window/TForm1.h"

#include "timing/TickCounter.h"
#include "ui/CalculationCommand.h"

namespace vellomar {

TForm1* Form1 = nullptr;

TForm1::TForm1(TApplication* owner, const QString& layoutResource) : TForm(owner) {
  LoadLayout(layoutResource,
             {{QStringLiteral("Button1Click"), [this](TObject* sender) { Button1Click(sender); }}});
  // Must follow LoadLayout, which supplies the controls; the forwarders use these pointers without
  // a null check.
  Edit1 = FindControl<TEdit>("Edit1");
  Memo1 = FindControl<TMemo>("Memo1");
  Button1 = FindControl<TButton>("Button1");
  Label1 = FindControl<TLabel>("Label1");
  Label2 = FindControl<TLabel>("Label2");
  Label3 = FindControl<TLabel>("Label3");
}

TForm1::~TForm1() {
  // Leaves Form1 alone when it points to another form.
  if (Form1 == this) {
    Form1 = nullptr;
  }
}

void TForm1::Button1Click(TObject* Sender) {
  static_cast<void>(Sender);
  // Nothing is caught here, so input such as "12a" leaves this handler as EConvertError, with the
  // old result still shown.
  RunCalculation(*this, SystemTickCounter());
}

std::string TForm1::ReadEdit1Text() {
  return Edit1->Text();
}

void TForm1::EmptyMemo1() {
  Memo1->Clear();
}

void TForm1::SetMemo1Text(const std::string& text) {
  Memo1->SetText(text);
}

void TForm1::SetLabel3Caption(const std::string& text) {
  Label3->SetCaption(text);
}

void TForm1::SetLabel3Progress(std::int32_t done, std::int32_t count) {
  Label3->SetProgress(done, count);
}

void TForm1::SetLabel2Caption(const std::string& text) {
  Label2->SetCaption(text);
}

void TForm1::ProcessMessages() {
  Owner()->ProcessMessages();
}

void TForm1::KeepAlive() {
  Owner()->KeepAlive();
}

}  // namespace vellomar
