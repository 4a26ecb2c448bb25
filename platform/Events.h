#pragma once

// What a control hands to the handlers a form binds to it.
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace vellomar {

// The sender of an event: the control it happened on.
using TObject = QObject;

// A handler bound to a control's OnClick, called with the control as the sender.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Handlers a form offers to its layout, by the names the layout binds them with.
using EventTable = std::map<QString, TNotifyEvent>;

}  // namespace vellomar
