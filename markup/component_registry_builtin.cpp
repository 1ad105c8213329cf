// The built-in component registry: the standard user-interface components
// of Flash players 6 and later (push button, check box, radio button, combo
// box, list box, scroll bar, scroll pane), used when the bin directory holds
// no registry file. A movie uses a component by importing or defining its
// clip under the id given here; a registry file in the bin directory
// replaces this list with a site's own components.
#include "markup/component_registry.h"

namespace {

const char kBuiltInRegistry[] = R"xml(<?xml version="1.0" encoding="windows-1252"?>
<registry version="7">
  <component name="PushButton" id="FPushButtonSymbol" version="1">
    <parameter type="STRING" name="label" variable="label" defaultValue="Push Button"/>
    <parameter type="STRING" name="clickHandler" variable="clickHandler" defaultValue=""/>
  </component>
  <component name="CheckBox" id="FCheckBoxSymbol" version="1">
    <parameter type="STRING" name="label" variable="label" defaultValue="Check Box"/>
    <parameter type="BOOLEAN" name="initialValue" variable="initialValue" defaultValue="false"/>
    <parameter type="LIST" name="labelPlacement" variable="labelPlacement" defaultValue="right">
      <value>right</value><value>left</value>
    </parameter>
    <parameter type="STRING" name="changeHandler" variable="changeHandler" defaultValue=""/>
  </component>
  <component name="RadioButton" id="FRadioButtonSymbol" version="1">
    <parameter type="STRING" name="label" variable="label" defaultValue="Radio Button"/>
    <parameter type="BOOLEAN" name="initialState" variable="initialState" defaultValue="false"/>
    <parameter type="STRING" name="groupName" variable="groupName" defaultValue="radioGroup"/>
    <parameter type="STRING" name="data" variable="data" defaultValue=""/>
    <parameter type="LIST" name="labelPlacement" variable="labelPlacement" defaultValue="right">
      <value>right</value><value>left</value>
    </parameter>
    <parameter type="STRING" name="changeHandler" variable="changeHandler" defaultValue=""/>
  </component>
  <component name="ComboBox" id="FComboBoxSymbol" version="1">
    <parameter type="BOOLEAN" name="editable" variable="editable" defaultValue="false"/>
    <parameter type="ARRAY" name="labels" variable="labels" defaultValue="[]"/>
    <parameter type="ARRAY" name="data" variable="data" defaultValue="[]"/>
    <parameter type="NUMBER" name="rowCount" variable="rowCount" defaultValue="8"/>
    <parameter type="STRING" name="changeHandler" variable="changeHandler" defaultValue=""/>
    <injectScript><![CDATA[<PublishDataSet dataset="{_dataset}" array="__korvaneRows"/><Script>{_instance}.removeAll();
for (var i = 0; i != __korvaneRows.length; i++) {_instance}.addItem(__korvaneRows[i][0], __korvaneRows[i][1]);</Script>]]></injectScript>
  </component>
  <component name="ListBox" id="FListBoxSymbol" version="1">
    <parameter type="ARRAY" name="labels" variable="labels" defaultValue="[]"/>
    <parameter type="ARRAY" name="data" variable="data" defaultValue="[]"/>
    <parameter type="BOOLEAN" name="selectMultiple" variable="selectMultiple" defaultValue="false"/>
    <parameter type="STRING" name="changeHandler" variable="changeHandler" defaultValue=""/>
    <injectScript><![CDATA[<PublishDataSet dataset="{_dataset}" array="__korvaneRows"/><Script>{_instance}.removeAll();
for (var i = 0; i != __korvaneRows.length; i++) {_instance}.addItem(__korvaneRows[i][0], __korvaneRows[i][1]);</Script>]]></injectScript>
  </component>
  <component name="ScrollBar" id="FScrollBarSymbol" version="1">
    <parameter type="STRING" name="target" variable="_targetInstanceName" defaultValue=""/>
    <parameter type="BOOLEAN" name="horizontal" variable="horizontal" defaultValue="false"/>
  </component>
  <component name="ScrollPane" id="FScrollPaneSymbol" version="1">
    <parameter type="STRING" name="scrollContent" variable="scrollContent" defaultValue=""/>
    <parameter type="LIST" name="hScroll" variable="hScroll" defaultValue="auto">
      <value>auto</value><value>true</value><value>false</value>
    </parameter>
    <parameter type="LIST" name="vScroll" variable="vScroll" defaultValue="auto">
      <value>auto</value><value>true</value><value>false</value>
    </parameter>
    <parameter type="BOOLEAN" name="dragContent" variable="dragContent" defaultValue="false"/>
  </component>
</registry>
)xml";

}  // namespace

const char* ComponentRegistryBuiltInText() { return kBuiltInRegistry; }
