// SPDX-License-Identifier: MIT
// Shows a value a page could not store: the page that holds it comes to the front (every tab on
// the way to it is selected), the control gets the focus (a table's cell becomes current), and a
// message box says why and names the page and the field.
#pragma once

#include <QString>

struct PageProblem;
class QWidget;

void ShowProblem(const PageProblem &problem);

// "FIFO Channel 1 › Controls › SS Frame Info": the tabs on the way to a control.
QString PagePathOf(const QWidget *widget);
