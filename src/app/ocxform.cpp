#include "app/ocxform.h"

namespace zen::app {

Tocxform::Tocxform(QWidget* parent) : QWidget(parent) {
  setObjectName("ocxform");
  setAttribute(Qt::WA_DontShowOnScreen);
}

}  // namespace zen::app
