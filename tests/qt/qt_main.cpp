// The Qt tests run in one QApplication with the Qt widget set installed, as the host runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "qt/QtWidgetSet.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  if (!InstallQtWidgetSetIfApplication()) return 1;
  const int rc = RUN_ALL_TESTS();
  RemoveQtWidgetSet();
  return rc;
}
