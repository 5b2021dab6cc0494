#pragma once
// A page of the wizard inside the main dialog's frame, with the stand-in library's texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/app/support/WizardFrame.h"

template <class Page>
class PageFixture : public testing::Test {
 protected:
  void SetUp() override {
    ui::ClearPostedQuit();
    ASSERT_TRUE(m_frame.Create(nullptr));
    m_frame.ShowPage(m_page, 1);
  }
  void TearDown() override { ui::ClearPostedQuit(); }

  // A key pressed and released where the keyboard focus is.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = ui::DialogWidgetOf(m_frame)->window();
    QWidget* focus = window->focusWidget();
    QTest::keyClick(focus ? focus : window, key, modifiers);
  }

  InMemoryResources m_library = InMemoryResources::StandIn();
  TestApp m_app{&m_library};
  Page m_page;
  WizardFrame m_frame{&m_page};
};
