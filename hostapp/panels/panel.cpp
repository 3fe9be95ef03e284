/*
 * Stacks a panel's controls from top to bottom and derives the panel's size from them. A width or
 * height that was set or frozen wins; otherwise the size is computed afresh from the visible
 * controls on each call. The lookups walk the controls in creation order, so the oldest match is
 * returned.
 */
#include "hostapp/panels/panel.h"

#include <algorithm>

namespace kempt::host {

Panel::Panel(PanelService &service, std::string title, HostPanelServices *table)
    : service_(&service), title_(std::move(title)), table_(table)
{
}

Control &Panel::addControl(ControlKind kind, std::string label, const HostControlDesc &desc)
{
    auto control = std::make_unique<Control>(*this, kind, std::move(label), desc);
    // The new control follows the last one wherever that stands now: below one at y 10 with height
    // 20 it goes to 10 + 20 + 4 = 34.
    int top =
        controls_.empty() ? MARGIN : controls_.back()->y() + controls_.back()->height() + SPACING;
    control->moveTo(MARGIN, top);
    controls_.push_back(std::move(control));
    return *controls_.back();
}

bool Panel::shows(const Control &control) const
{
    return control.x() >= 0 && control.y() >= 0;
}

int Panel::neededWidth() const
{
    int right = 0;
    for (const auto &control : controls_)
        if (shows(*control))
            right = std::max(right, control->x() + control->width());
    // With no visible control, 0 + 10 is raised to the minimum of 200.
    return std::clamp(right + MARGIN, MINIMUM_WIDTH, MAX_SIZE);
}

int Panel::neededHeight() const
{
    int bottom = 0;
    for (const auto &control : controls_)
        if (shows(*control))
            bottom = std::max(bottom, control->y() + control->height());
    return std::clamp(bottom + MARGIN, MINIMUM_HEIGHT, MAX_SIZE);
}

int Panel::width() const
{
    return fixedWidth_ > 0 ? fixedWidth_ : neededWidth();
}

int Panel::height() const
{
    return fixedHeight_ > 0 ? fixedHeight_ : neededHeight();
}

void Panel::freezeWidth()
{
    // A size already set or frozen is kept.
    if (fixedWidth_ <= 0)
        fixedWidth_ = neededWidth();
}

void Panel::freezeHeight()
{
    if (fixedHeight_ <= 0)
        fixedHeight_ = neededHeight();
}

Control *Panel::callbackGlControl() const
{
    if (mainControl && mainControl->kind() == ControlKind::OpenGL)
        return mainControl;
    return nthOfKind(ControlKind::OpenGL, 1);
}

Control *Panel::nthOfKind(ControlKind kind, int n) const
{
    // The && chain lowers n only on a matching kind, so other controls do not use up the count.
    for (const auto &control : controls_)
        if (control->kind() == kind && --n == 0)
            return control.get();
    return nullptr;
}

Control *Panel::tabRow() const
{
    for (const auto &control : controls_)
        if (control->kind() == ControlKind::Choice && control->trimmedLabel().empty())
            return control.get();
    return nullptr;
}

} // namespace kempt::host
