// Small fixture definitions (.qxf) in both channel forms, for the reader and v860ctl tests.
#pragma once

#include <string>

namespace v860::test {

// The current form: presets; a mode with two heads, one numbered out of order, a mode naming
// a channel that is not defined, a mode of 41 channels, and two modes sharing a name.
inline std::string CurrentFormDefinition() {
  std::string wide;
  for (int c = 0; c < 41; ++c) wide += "  <Channel Number=\"" + std::to_string(c) + "\">Red</Channel>\n";
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE FixtureDefinition>
<FixtureDefinition xmlns="http://www.qlcplus.org/FixtureDefinition">
 <Creator><Name>hand</Name></Creator>
 <Manufacturer>Acme &amp; Sons</Manufacturer>
 <Model>Bar/2 LED</Model>
 <Type>LED Bar (Beams)</Type>
 <Channel Name="Dimmer" Preset="IntensityMasterDimmer"/>
 <Channel Name="Red" Preset="IntensityRed"/>
 <Channel Name="Green" Preset="IntensityGreen"/>
 <Channel Name="Blue" Preset="IntensityBlue"/>
 <Channel Name="Pan fine" Preset="PositionPanFine"/>
 <Channel Name="Programs">
  <Group Byte="0">Effect</Group>
  <Capability Min="0" Max="255">Auto</Capability>
 </Channel>
 <Mode Name="4 Channel">
  <Channel Number="0">Red</Channel>
  <Channel Number="1">Green</Channel>
  <Channel Number="2">Blue</Channel>
  <Channel Number="3">Dimmer</Channel>
 </Mode>
 <Mode Name="Heads">
  <Physical><Layout Width="2" Height="1"/></Physical>
  <Channel Number="0">Dimmer</Channel>
  <Channel Number="2">Green</Channel>
  <Channel Number="1">Red</Channel>
  <Channel Number="3">Blue</Channel>
  <Channel Number="4">Red</Channel>
  <Channel Number="5">Green</Channel>
  <Channel Number="6">Blue</Channel>
  <Channel Number="7">Programs</Channel>
  <Channel Number="8">Pan fine</Channel>
  <Head><Channel>1</Channel><Channel>2</Channel><Channel>3</Channel></Head>
  <Head><Channel>4</Channel><Channel>5</Channel><Channel>6</Channel></Head>
 </Mode>
 <Mode Name="Broken">
  <Channel Number="0">Red</Channel>
  <Channel Number="1">Amber</Channel>
 </Mode>
 <Mode Name="Wide">
)" + wide +
         R"( </Mode>
 <Mode Name="4 Channel">
  <Channel Number="0">Dimmer</Channel>
 </Mode>
</FixtureDefinition>
)";
}

// The older form: group, colour and byte instead of presets.
inline std::string OlderFormDefinition() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE FixtureDefinition>
<FixtureDefinition xmlns="http://qlcplus.sourceforge.net/FixtureDefinition">
 <Manufacturer>Old Works</Manufacturer>
 <Model>Scan 1</Model>
 <Type>Scanner</Type>
 <Channel Name="Pan">
  <Group Byte="0">Pan</Group>
 </Channel>
 <Channel Name="Pan Fine">
  <Group Byte="1">Pan</Group>
 </Channel>
 <Channel Name="Rot">
  <Group Byte="0">Intensity</Group>
  <Colour>Red</Colour>
 </Channel>
 <Channel Name="Shutter">
  <Group Byte="0">Shutter</Group>
  <Capability Min="0" Max="255">Strobe</Capability>
 </Channel>
 <Channel Name="Reset">
  <Group Byte="0">Maintenance</Group>
 </Channel>
 <Mode Name="Standard">
  <Channel Number="0">Pan</Channel>
  <Channel Number="1">Pan Fine</Channel>
  <Channel Number="2">Rot</Channel>
  <Channel Number="3">Shutter</Channel>
  <Channel Number="4">Reset</Channel>
 </Mode>
</FixtureDefinition>
)";
}

// Nested internal entities: expanded, a few hundred bytes become gigabytes.
inline std::string EntityBombDefinition() {
  return R"(<?xml version="1.0"?>
<!DOCTYPE FixtureDefinition [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
]>
<FixtureDefinition><Manufacturer>&f;</Manufacturer><Model>Bomb</Model></FixtureDefinition>
)";
}

}  // namespace v860::test
