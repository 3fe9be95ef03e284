#pragma once

#include "host/panels.h"
#include "hostapp/gl/osmesa_context.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

class Panel;

enum class ControlKind {
    Area,
    BoolButton,
    Bool,
    Button,
    Canvas,
    Choice,
    DragButton,
    Edit,
    FileButton,
    Float,
    FVec,
    Info,
    ItemList,
    MiniSlider,
    Num,
    OpenGL,
    PopDown,
    Popup,
    Rgb,
    Slider
};

/// What a control's value is.
enum class ValueKind { None, Int, Float, Text, Int3, Float3, Item };

/// The kind addControl calls by that name, or none.
std::optional<ControlKind> controlKindNamed(std::string_view name);
const char *controlKindName(ControlKind kind);
ValueKind valueKindOf(ControlKind kind);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// One entry of an item list: its text and, for LWListControl, the item id (null for
/// "(none)").
struct ControlItem {
    std::string text;
    void *id = nullptr;
};

/// One control of a headless panel: kind, label, place, size, value and callbacks.
///
/// Sizes follow from the kind, the descriptor and the label (see docs/panel-scripts.md): the
/// label, when there is one, sits at the left and takes labelWidth(); the active ("hot") area
/// follows it. Buttons carry their label inside and have no label width.
class Control {
public:
    static constexpr int MAX_POSITION = 1000000;
    static constexpr int MAX_SIZE = 8192;

    Control(Panel &panel, ControlKind kind, std::string label, const HostControlDesc &desc);

    Panel &panel() const { return *panel_; }
    ControlKind kind() const { return kind_; }
    ValueKind valueKind() const { return valueKindOf(kind_); }
    const std::string &label() const { return label_; }
    /// The label without surrounding blanks, as scripts name it.
    std::string_view trimmedLabel() const;
    const HostControlDesc &desc() const { return desc_; }

    int x() const { return x_; }
    int y() const { return y_; }
    int labelWidth() const { return labelWidth_; }
    int width() const { return labelWidth_ + hotWidth_; }
    int height() const { return hotHeight_; }
    Rect rect() const { return {x_, y_, width(), height()}; }
    Rect hotRect() const { return {x_ + labelWidth_, y_, hotWidth_, hotHeight_}; }
    /// Positions are kept within +-MAX_POSITION, so that sums of positions and sizes stay ints.
    void moveTo(int x, int y);
    /// Sets the whole width (label included) or height; the active area is 1 to MAX_SIZE pixels.
    void setWidth(int width);
    void setHeight(int height);
    /// Whether the control has ever been moved to a negative position (to hide it on a tab).
    bool everOffPanel() const { return everOffPanel_; }

    // Values. The setters keep values as the control keeps them: sliders within their range,
    // check boxes and toggle buttons 0 or 1, file paths within HOST_PATH_SIZE.
    int intValue() const { return int_; }
    double floatValue() const { return float_; }
    const std::string &textValue() const { return text_; }
    const std::array<int, 3> &int3Value() const { return int3_; }
    const std::array<double, 3> &float3Value() const { return float3_; }
    void *itemValue() const { return item_; }
    void setInt(int value);
    void setFloat(double value);
    void setText(std::string value);
    void setInt3(const std::array<int, 3> &value);
    void setFloat3(const std::array<double, 3> &value);
    void setItem(void *item) { item_ = item; }

    /// A value handed in by the plug-in, converted to the control's own type.
    /// Returns false when the value's type cannot be converted.
    bool setFromPlugin(const HostPanelValue &value);
    /// The value converted to the type the caller asked for in value->type (see host/panels.h).
    void getForPlugin(HostPanelValue &value) const;

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    /// The items of a choice, popup, pop-down or item list as they are now; empty for other
    /// kinds.
    std::vector<ControlItem> items() const;
    /// The index of the value among items(), -1 when it is none of them.
    int itemIndex() const;
    /// The value as the control shows it.
    std::string displayText() const;

    // State of the last draws.
    bool ghosted = false;
    bool erased = false;
    // Callbacks and the plug-in's data.
    HostControlDrawFunc drawFunc = nullptr;
    HostControlEventFunc eventFunc = nullptr;
    void *userData = nullptr;
    // Last mouse position relative to the hot area.
    int mouseX = 0, mouseY = 0;
    // Set while the draw callback runs, so that a draw from inside it does not recurse.
    bool drawing = false;
    // An OpenGL control whose draw callback has run, and one whose later draws were put off
    // while no one could see the views (PanelService::setViewsUnseen).
    bool viewDrawn = false;
    bool viewStale = false;
    /// The OpenGL buffer of an OpenGL control.
    std::unique_ptr<GlSurface> surface;

private:
    int clampToRange(int value) const;

    Panel *panel_;
    ControlKind kind_;
    std::string label_;
    HostControlDesc desc_;
    int x_ = 0, y_ = 0;
    int labelWidth_ = 0, hotWidth_ = 0, hotHeight_ = 0;
    bool everOffPanel_ = false;
    int minimum_ = 0, maximum_ = 0;

    int int_ = 0;
    double float_ = 0;
    std::string text_;
    std::array<int, 3> int3_{};
    std::array<double, 3> float3_{};
    void *item_ = nullptr;
};

/// Blanks around a label or name (spaces and tabs).
std::string_view trimBlanks(std::string_view text);

} // namespace kempt::host
