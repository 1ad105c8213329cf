// The built-in component registry: the standard user-interface components
// of Flash players 6 and later (push button, check box, radio button, combo
// box, list box, scroll bar, scroll pane), used when the bin directory holds
// no registry file. A movie uses a component by importing or defining its
// clip under the id given here; a registry file in the bin directory
// replaces this list with a site's own components.
#include "markup/component_registry.h"

#include <string>
#include <vector>

namespace {

// One parameter of a component: its variable is its name unless given; a
// LIST parameter names its values, separated by '|'.
struct BuiltInParameter {
    const char* type;
    const char* name;
    const char* defaultValue;
    const char* variable = nullptr;
    const char* values = nullptr;
};

struct BuiltInComponent {
    const char* name;
    const char* id;
    std::vector<BuiltInParameter> parameters;
    bool injectsRows = false;  // the combo and list boxes are filled from a data set
};

// Fills an instance from the rows of a data set: label and data of each row.
const char kInjectRows[] =
    R"(<PublishDataSet dataset="{_dataset}" array="__korvaneRows"/><Script>{_instance}.removeAll();
for (var i = 0; i != __korvaneRows.length; i++) {_instance}.addItem(__korvaneRows[i][0], __korvaneRows[i][1]);</Script>)";

const char kLabelPlacements[] = "right|left";
const char kScrollModes[] = "auto|true|false";

const std::vector<BuiltInComponent>& BuiltInComponents()
{
    static const std::vector<BuiltInComponent> components = {
        {"PushButton", "FPushButtonSymbol", {{"STRING", "label", "Push Button"}, {"STRING", "clickHandler", ""}}},
        {"CheckBox",
         "FCheckBoxSymbol",
         {{"STRING", "label", "Check Box"},
          {"BOOLEAN", "initialValue", "false"},
          {"LIST", "labelPlacement", "right", nullptr, kLabelPlacements},
          {"STRING", "changeHandler", ""}}},
        {"RadioButton",
         "FRadioButtonSymbol",
         {{"STRING", "label", "Radio Button"},
          {"BOOLEAN", "initialState", "false"},
          {"STRING", "groupName", "radioGroup"},
          {"STRING", "data", ""},
          {"LIST", "labelPlacement", "right", nullptr, kLabelPlacements},
          {"STRING", "changeHandler", ""}}},
        {"ComboBox",
         "FComboBoxSymbol",
         {{"BOOLEAN", "editable", "false"},
          {"ARRAY", "labels", "[]"},
          {"ARRAY", "data", "[]"},
          {"NUMBER", "rowCount", "8"},
          {"STRING", "changeHandler", ""}},
         true},
        {"ListBox",
         "FListBoxSymbol",
         {{"ARRAY", "labels", "[]"},
          {"ARRAY", "data", "[]"},
          {"BOOLEAN", "selectMultiple", "false"},
          {"STRING", "changeHandler", ""}},
         true},
        {"ScrollBar",
         "FScrollBarSymbol",
         {{"STRING", "target", "", "_targetInstanceName"}, {"BOOLEAN", "horizontal", "false"}}},
        {"ScrollPane",
         "FScrollPaneSymbol",
         {{"STRING", "scrollContent", ""},
          {"LIST", "hScroll", "auto", nullptr, kScrollModes},
          {"LIST", "vScroll", "auto", nullptr, kScrollModes},
          {"BOOLEAN", "dragContent", "false"}}},
    };
    return components;
}

// The registry file's text for the table.
std::string BuiltInRegistryText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<registry version=\"7\">\n";
    for (const BuiltInComponent& component : BuiltInComponents()) {
        text +=
            std::string("  <component name=\"") + component.name + "\" id=\"" + component.id + "\" version=\"1\">\n";
        for (const BuiltInParameter& parameter : component.parameters) {
            text += std::string("    <parameter type=\"") + parameter.type + "\" name=\"" + parameter.name +
                    "\" variable=\"" + (parameter.variable ? parameter.variable : parameter.name) +
                    "\" defaultValue=\"" + parameter.defaultValue + "\"";
            if (!parameter.values) {
                text += "/>\n";
                continue;
            }
            text += ">\n      ";
            const std::string values = parameter.values;
            for (size_t start = 0; start <= values.size();) {
                size_t end = values.find('|', start);
                if (end == std::string::npos) end = values.size();
                text += "<value>" + values.substr(start, end - start) + "</value>";
                start = end + 1;
            }
            text += "\n    </parameter>\n";
        }
        if (component.injectsRows)
            text += std::string("    <injectScript><![CDATA[") + kInjectRows + "]]></injectScript>\n";
        text += "  </component>\n";
    }
    return text + "</registry>\n";
}

}  // namespace

const char* ComponentRegistryBuiltInText()
{
    static const std::string text = BuiltInRegistryText();
    return text.c_str();
}
