#include "hostapp/panels/control.h"

#include "hostapp/panels/bitmap_font.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/panel_service.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kempt::host {

namespace {

struct KindEntry {
    ControlKind kind;
    const char *name;
    ValueKind value;
};

constexpr KindEntry KIND_TABLE[] = {
    {ControlKind::Area, HOST_CONTROL_AREA, ValueKind::None},
    {ControlKind::BoolButton, HOST_CONTROL_BOOL_BUTTON, ValueKind::Int},
    {ControlKind::Bool, HOST_CONTROL_BOOL, ValueKind::Int},
    {ControlKind::Button, HOST_CONTROL_BUTTON, ValueKind::Int},
    {ControlKind::Canvas, HOST_CONTROL_CANVAS, ValueKind::None},
    {ControlKind::Choice, HOST_CONTROL_CHOICE, ValueKind::Int},
    {ControlKind::DragButton, HOST_CONTROL_DRAG_BUTTON, ValueKind::Int},
    {ControlKind::Edit, HOST_CONTROL_EDIT, ValueKind::Text},
    {ControlKind::FileButton, HOST_CONTROL_FILE_BUTTON, ValueKind::Text},
    {ControlKind::Float, HOST_CONTROL_FLOAT, ValueKind::Float},
    {ControlKind::FVec, HOST_CONTROL_FVEC, ValueKind::Float3},
    {ControlKind::Info, HOST_CONTROL_INFO, ValueKind::Text},
    {ControlKind::ItemList, HOST_CONTROL_ITEM_LIST, ValueKind::Item},
    {ControlKind::MiniSlider, HOST_CONTROL_MINI_SLIDER, ValueKind::Int},
    {ControlKind::Num, HOST_CONTROL_NUM, ValueKind::Int},
    {ControlKind::OpenGL, HOST_CONTROL_OPENGL, ValueKind::None},
    {ControlKind::PopDown, HOST_CONTROL_POPDOWN, ValueKind::Int},
    {ControlKind::Popup, HOST_CONTROL_POPUP, ValueKind::Int},
    {ControlKind::Rgb, HOST_CONTROL_RGB, ValueKind::Int3},
    {ControlKind::Slider, HOST_CONTROL_SLIDER, ValueKind::Int},
};

const KindEntry &entryOf(ControlKind kind)
{
    for (const KindEntry &entry : KIND_TABLE)
        if (entry.kind == kind)
            return entry;
    return KIND_TABLE[0];
}

// Sizes of the placement rule (docs/panel-scripts.md).
constexpr int ROW_HEIGHT = 19;
constexpr int LABEL_GAP = 6;
constexpr int FIELD_PADDING = 8;
constexpr int CHOICE_PADDING = 14;
constexpr int SLIDER_KNOB_WIDTH = 14;
constexpr int MINI_SLIDER_PIXEL_THRESHOLD = 40;
// A plug-in's item array that never ends is cut here rather than read forever.
constexpr int MAX_ITEMS = 4096;

int fieldWidth(int characters)
{
    return std::clamp(characters, 1, 1000) * bitmapFont::ADVANCE + FIELD_PADDING;
}

int orDefault(int value, int fallback)
{
    return value > 0 ? value : fallback;
}

// Saturates, because converting an out-of-range double to int is undefined. NaN fails both
// comparisons, so it has to be caught first. 3.9 gives 3 and -3.9 gives -3.
int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

// Accepts a leading number and ignores what follows: "12px" gives 12, "px" fails. `out` is written
// only on success.
bool parseInt(const char *text, int &out)
{
    if (!text)
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return false;
    out = int(value);
    return true;
}

// Takes a leading number as parseInt does, but refuses infinities and NaN, so "1e999" and "inf"
// fail.
bool parseDouble(const char *text, double &out)
{
    if (!text)
        return false;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

std::string formatDouble(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The text of a set: at most length bytes, up to a terminator.
std::string textOf(const HostPanelValue &value)
{
    const char *buffer = value.v.text.buffer;
    if (!buffer)
        return {};
    size_t length = value.v.text.length > 0 ? strnlen(buffer, size_t(value.v.text.length))
                                            : std::strlen(buffer);
    return std::string(buffer, length);
}

// Cuts the text to leave room for the terminator: "hello" into 4 bytes becomes "hel". Without a
// usable buffer the type turns to HOST_VALUE_NONE, which tells the caller that nothing was
// written.
void copyText(HostPanelValue &value, const std::string &text)
{
    char *buffer = value.v.text.buffer;
    int length = value.v.text.length;
    if (!buffer || length <= 0) {
        value.type = HOST_VALUE_NONE;
        return;
    }
    size_t count = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

std::vector<std::string> nullTerminated(const char **items)
{
    std::vector<std::string> names;
    for (int i = 0; items && items[i] && i < MAX_ITEMS; ++i)
        names.emplace_back(items[i]);
    return names;
}

int widestItem(const std::vector<ControlItem> &items)
{
    int widest = 0;
    for (const ControlItem &item : items)
        widest = std::max(widest, bitmapFont::textWidth(item.text));
    return widest;
}

} // namespace

// The result points into the caller's text and must not outlive it. Text of blanks alone gives an
// empty view.
std::string_view trimBlanks(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<ControlKind> controlKindNamed(std::string_view name)
{
    for (const KindEntry &entry : KIND_TABLE)
        if (name == entry.name)
            return entry.kind;
    return std::nullopt;
}

const char *controlKindName(ControlKind kind)
{
    return entryOf(kind).name;
}

ValueKind valueKindOf(ControlKind kind)
{
    return entryOf(kind).value;
}

Control::Control(Panel &panel, ControlKind kind, std::string label, const HostControlDesc &desc)
    : panel_(&panel), kind_(kind), label_(std::move(label)), desc_(desc)
{
    bool buttonLike = kind == ControlKind::Button || kind == ControlKind::BoolButton;
    if (!buttonLike && !trimBlanks(label_).empty())
        labelWidth_ = std::min(
            int(std::min<size_t>(label_.size(), MAX_SIZE)) * bitmapFont::ADVANCE + LABEL_GAP,
            MAX_SIZE);
    hotHeight_ = ROW_HEIGHT;
    switch (kind) {
    case ControlKind::Area:
        hotWidth_ = orDefault(desc.u.area.width, 40);
        hotHeight_ = orDefault(desc.u.area.height, ROW_HEIGHT);
        break;
    case ControlKind::Canvas:
    case ControlKind::OpenGL:
        hotWidth_ = orDefault(desc.u.area.width, 100);
        hotHeight_ = orDefault(desc.u.area.height, 100);
        break;
    case ControlKind::DragButton:
        hotWidth_ = orDefault(desc.u.area.width, ROW_HEIGHT);
        hotHeight_ = orDefault(desc.u.area.height, ROW_HEIGHT);
        break;
    case ControlKind::Button:
    case ControlKind::BoolButton:
        hotWidth_ = std::max(bitmapFont::textWidth(label_) + 20, 30);
        break;
    case ControlKind::Bool:
        hotWidth_ = ROW_HEIGHT;
        break;
    case ControlKind::Choice: {
        std::vector<ControlItem> all = items();
        if (all.empty())
            all.push_back({"", nullptr});
        if (desc.u.choice.vertical) {
            hotWidth_ = std::max(widestItem(all) + CHOICE_PADDING, 40);
            hotHeight_ = ROW_HEIGHT * int(all.size());
        } else {
            hotWidth_ = 0;
            for (const ControlItem &item : all)
                hotWidth_ += std::max(bitmapFont::textWidth(item.text) + CHOICE_PADDING, 20);
        }
        break;
    }
    case ControlKind::Popup:
    case ControlKind::PopDown:
        hotWidth_ =
            desc.u.popup.width > 0 ? desc.u.popup.width : std::max(widestItem(items()) + 26, 80);
        break;
    case ControlKind::Edit:
    case ControlKind::Info:
        hotWidth_ = fieldWidth(orDefault(desc.u.text.width, 16));
        break;
    case ControlKind::Num:
        hotWidth_ = fieldWidth(orDefault(desc.u.text.width, 6));
        break;
    case ControlKind::Float:
        hotWidth_ = fieldWidth(orDefault(desc.u.text.width, 8));
        break;
    case ControlKind::FVec:
        hotWidth_ = 3 * fieldWidth(orDefault(desc.u.text.width, 8)) + 2 * 4;
        break;
    case ControlKind::MiniSlider: {
        int width = orDefault(desc.u.range.width, 6);
        hotWidth_ =
            width > MINI_SLIDER_PIXEL_THRESHOLD ? width : fieldWidth(width) + SLIDER_KNOB_WIDTH;
        break;
    }
    case ControlKind::Slider:
        hotWidth_ = orDefault(desc.u.range.width, 150) + 4 + fieldWidth(6);
        break;
    case ControlKind::FileButton:
        hotWidth_ = orDefault(desc.u.file.width, 200);
        break;
    case ControlKind::ItemList:
        hotWidth_ = orDefault(desc.u.list.width, 200);
        break;
    case ControlKind::Rgb:
        hotWidth_ = 3 * fieldWidth(4) + 3 * 4 + ROW_HEIGHT;
        break;
    }
    hotWidth_ = std::clamp(hotWidth_, 1, MAX_SIZE);
    hotHeight_ = std::clamp(hotHeight_, 1, MAX_SIZE);
    if (kind == ControlKind::Slider || kind == ControlKind::MiniSlider) {
        minimum_ = desc.u.range.minimum;
        maximum_ = std::max(desc.u.range.minimum, desc.u.range.maximum);
        int_ = clampToRange(0);
    }
}

std::string_view Control::trimmedLabel() const
{
    return trimBlanks(label_);
}

void Control::moveTo(int x, int y)
{
    x_ = std::clamp(x, -MAX_POSITION, MAX_POSITION);
    y_ = std::clamp(y, -MAX_POSITION, MAX_POSITION);
    if (x < 0 || y < 0)
        everOffPanel_ = true;
}

void Control::setWidth(int width)
{
    hotWidth_ = int(std::clamp((long long)width - labelWidth_, 1LL, (long long)MAX_SIZE));
}

void Control::setHeight(int height)
{
    hotHeight_ = std::clamp(height, 1, MAX_SIZE);
}

// Other kinds must skip the clamp: their minimum_ and maximum_ stay 0, which would force every
// value to 0.
int Control::clampToRange(int value) const
{
    if (kind_ != ControlKind::Slider && kind_ != ControlKind::MiniSlider)
        return value;
    return std::clamp(value, minimum_, maximum_);
}

void Control::setInt(int value)
{
    if (kind_ == ControlKind::Bool || kind_ == ControlKind::BoolButton)
        value = value != 0;
    int_ = clampToRange(value);
}

void Control::setFloat(double value)
{
    float_ = std::isfinite(value) ? value : 0.0;
}

void Control::setText(std::string value)
{
    if (kind_ == ControlKind::FileButton && value.size() > size_t(HOST_PATH_SIZE - 1))
        value.resize(size_t(HOST_PATH_SIZE - 1));
    text_ = std::move(value);
}

void Control::setInt3(const std::array<int, 3> &value)
{
    int3_ = value;
}

void Control::setFloat3(const std::array<double, 3> &value)
{
    for (int i = 0; i < 3; ++i)
        float3_[size_t(i)] = std::isfinite(value[size_t(i)]) ? value[size_t(i)] : 0.0;
}

// The switch goes by the control's own type, the tests inside by the type handed in. A value that
// cannot be converted leaves the control untouched, and the rest go through the setters, so their
// limits apply here too.
bool Control::setFromPlugin(const HostPanelValue &value)
{
    switch (valueKind()) {
    // Kinds without a value type still keep an int, so a plug-in can store a number on them and
    // read it back.
    case ValueKind::None:
    case ValueKind::Int: {
        // The last test of the chain does two jobs: it rejects types other than text, and it
        // parses text into `number`. A float 3.7 and the text "3.7" both give 3.
        int number = 0;
        if (value.type == HOST_VALUE_INT)
            number = value.v.intValue;
        else if (value.type == HOST_VALUE_FLOAT)
            number = truncateToInt(value.v.floatValue);
        else if (value.type != HOST_VALUE_TEXT || !parseInt(textOf(value).c_str(), number))
            return false;
        setInt(number);
        return true;
    }
    case ValueKind::Float: {
        double number = 0;
        if (value.type == HOST_VALUE_FLOAT)
            number = value.v.floatValue;
        else if (value.type == HOST_VALUE_INT)
            number = value.v.intValue;
        else if (value.type != HOST_VALUE_TEXT || !parseDouble(textOf(value).c_str(), number))
            return false;
        setFloat(number);
        return true;
    }
    case ValueKind::Text:
        if (value.type == HOST_VALUE_TEXT)
            setText(textOf(value));
        else if (value.type == HOST_VALUE_INT)
            setText(std::to_string(value.v.intValue));
        else if (value.type == HOST_VALUE_FLOAT)
            setText(formatDouble(value.v.floatValue));
        else
            return false;
        return true;
    case ValueKind::Int3:
        if (value.type == HOST_VALUE_INT3)
            setInt3({value.v.int3[0], value.v.int3[1], value.v.int3[2]});
        else if (value.type == HOST_VALUE_FLOAT3)
            setInt3({truncateToInt(value.v.float3[0]), truncateToInt(value.v.float3[1]),
                     truncateToInt(value.v.float3[2])});
        else
            return false;
        return true;
    case ValueKind::Float3:
        if (value.type == HOST_VALUE_FLOAT3)
            setFloat3({value.v.float3[0], value.v.float3[1], value.v.float3[2]});
        else if (value.type == HOST_VALUE_INT3)
            setFloat3({double(value.v.int3[0]), double(value.v.int3[1]), double(value.v.int3[2])});
        else
            return false;
        return true;
    // An int is accepted only when it is 0, which clears the item; a list position cannot be set
    // this way.
    case ValueKind::Item:
        if (value.type == HOST_VALUE_POINTER)
            setItem(value.v.pointer);
        else if (value.type == HOST_VALUE_INT && value.v.intValue == 0)
            setItem(nullptr);
        else
            return false;
        return true;
    }
    return false;
}

// `value.type` is the request on entry and the answer on return, where HOST_VALUE_NONE means that
// no conversion exists or that there was no buffer for text. Callers must therefore check it again
// before reading the value.
void Control::getForPlugin(HostPanelValue &value) const
{
    ValueKind own = valueKind();
    switch (value.type) {
    // A vector answers with its first component and an item list with a position, where an item no
    // longer listed counts as 0, the "(none)" entry.
    case HOST_VALUE_INT:
        if (own == ValueKind::Float)
            value.v.intValue = truncateToInt(float_);
        else if (own == ValueKind::Text) {
            int number = 0;
            value.v.intValue = parseInt(text_.c_str(), number) ? number : 0;
        } else if (own == ValueKind::Int3)
            value.v.intValue = int3_[0];
        else if (own == ValueKind::Float3)
            value.v.intValue = truncateToInt(float3_[0]);
        else if (own == ValueKind::Item)
            value.v.intValue = std::max(itemIndex(), 0);
        else
            value.v.intValue = int_;
        return;
    case HOST_VALUE_FLOAT:
        if (own == ValueKind::Float)
            value.v.floatValue = float_;
        else if (own == ValueKind::Text) {
            double number = 0;
            value.v.floatValue = parseDouble(text_.c_str(), number) ? number : 0.0;
        } else if (own == ValueKind::Int3)
            value.v.floatValue = int3_[0];
        else if (own == ValueKind::Float3)
            value.v.floatValue = float3_[0];
        else if (own == ValueKind::Item)
            value.v.floatValue = std::max(itemIndex(), 0);
        else
            value.v.floatValue = int_;
        return;
    case HOST_VALUE_TEXT:
        // Kinds that hold no text answer with what they show, so a popup at index 1 gives that
        // item's text and not "1".
        copyText(value, own == ValueKind::Text ? text_ : displayText());
        return;
    case HOST_VALUE_INT3:
        if (own == ValueKind::Int3)
            std::copy(int3_.begin(), int3_.end(), value.v.int3);
        else if (own == ValueKind::Float3)
            for (int i = 0; i < 3; ++i)
                value.v.int3[i] = truncateToInt(float3_[size_t(i)]);
        else
            value.type = HOST_VALUE_NONE;
        return;
    case HOST_VALUE_FLOAT3:
        if (own == ValueKind::Float3)
            std::copy(float3_.begin(), float3_.end(), value.v.float3);
        else if (own == ValueKind::Int3)
            for (int i = 0; i < 3; ++i)
                value.v.float3[i] = int3_[size_t(i)];
        else
            value.type = HOST_VALUE_NONE;
        return;
    case HOST_VALUE_POINTER:
        if (own == ValueKind::Item)
            value.v.pointer = item_;
        else
            value.type = HOST_VALUE_NONE;
        return;
    default:
        break;
    }
    // No type asked for: the control's own.
    switch (own) {
    case ValueKind::None:
    case ValueKind::Int:
        value.type = HOST_VALUE_INT;
        value.v.intValue = int_;
        return;
    case ValueKind::Float:
        value.type = HOST_VALUE_FLOAT;
        value.v.floatValue = float_;
        return;
    case ValueKind::Text:
        // Text needs a buffer from the caller, which a request without a type does not promise, so
        // none is written.
        value.type = HOST_VALUE_NONE;
        return;
    case ValueKind::Int3:
        value.type = HOST_VALUE_INT3;
        std::copy(int3_.begin(), int3_.end(), value.v.int3);
        return;
    case ValueKind::Float3:
        value.type = HOST_VALUE_FLOAT3;
        std::copy(float3_.begin(), float3_.end(), value.v.float3);
        return;
    case ValueKind::Item:
        value.type = HOST_VALUE_POINTER;
        value.v.pointer = item_;
        return;
    }
}

std::vector<ControlItem> Control::items() const
{
    std::vector<ControlItem> list;
    switch (kind_) {
    case ControlKind::Choice:
        for (std::string &name : nullTerminated(desc_.u.choice.items))
            list.push_back({std::move(name), nullptr});
        break;
    case ControlKind::Popup:
    case ControlKind::PopDown:
        if (desc_.u.popup.items) {
            for (std::string &name : nullTerminated(desc_.u.popup.items))
                list.push_back({std::move(name), nullptr});
        } else if (desc_.u.popup.count) {
            int count = std::clamp(desc_.u.popup.count(desc_.u.popup.data), 0, MAX_ITEMS);
            for (int i = 0; i < count; ++i) {
                const char *name =
                    desc_.u.popup.name ? desc_.u.popup.name(desc_.u.popup.data, i) : nullptr;
                list.push_back({name ? name : "", nullptr});
            }
        }
        break;
    case ControlKind::ItemList:
        list.push_back({"(none)", nullptr});
        for (ControlItem &item : panel_->service().listItems(*panel_, desc_.u.list.itemType))
            list.push_back(std::move(item));
        break;
    default:
        break;
    }
    return list;
}

int Control::itemIndex() const
{
    if (kind_ == ControlKind::ItemList) {
        // The value is an id, so its position has to be searched for in a fresh list; a null id
        // finds "(none)" at 0.
        std::vector<ControlItem> all = items();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].id == item_)
                return int(i);
        return -1;
    }
    return int_;
}

std::string Control::displayText() const
{
    switch (kind_) {
    case ControlKind::Choice:
    case ControlKind::Popup:
    case ControlKind::PopDown: {
        std::vector<ControlItem> all = items();
        // An index outside the present list shows as empty text: with three items, 1 shows the
        // second and 3 shows nothing.
        return int_ >= 0 && size_t(int_) < all.size() ? all[size_t(int_)].text : std::string();
    }
    case ControlKind::ItemList: {
        if (!item_)
            return "(none)";
        std::vector<ControlItem> all = items();
        for (const ControlItem &item : all)
            if (item.id == item_)
                return item.text;
        // Reached when the stored id is not in the list as it is now.
        return "(unknown)";
    }
    case ControlKind::Float:
        return formatDouble(float_);
    case ControlKind::Edit:
    case ControlKind::Info:
    case ControlKind::FileButton:
        return text_;
    case ControlKind::FVec:
        return formatDouble(float3_[0]) + " " + formatDouble(float3_[1]) + " " +
               formatDouble(float3_[2]);
    case ControlKind::Rgb:
        return std::to_string(int3_[0]) + " " + std::to_string(int3_[1]) + " " +
               std::to_string(int3_[2]);
    default:
        return std::to_string(int_);
    }
}

} // namespace kempt::host
