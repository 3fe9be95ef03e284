// The product's own texts: the Modeler panel's title, the About panel and the line that asks
// the user to get in touch.
#pragma once

namespace kempt::plexmod {

inline constexpr const char *PRODUCT_NAME = "kempt";
inline constexpr const char *PRODUCT_VERSION = "0.1";
inline constexpr const char *MODELER_PANEL_TITLE = "kempt fiber modeler 0.1";
inline constexpr const char *CONTACT_LINE =
    "Please report this to the kempt project's issue tracker";

} // namespace kempt::plexmod
