# The widget kit: the style engine, the state style-text parser, the kit
# widgets and their screen scaling.
target_sources(client_uikit PRIVATE
    fontstyle.cpp fontstyle.h
    paddingproperty.cpp paddingproperty.h
    roundedbackground.cpp roundedbackground.h
    styleblock.cpp styleblock.h
    styleproperty.cpp styleproperty.h
    stylestateparser.cpp stylestateparser.h
    styletext.cpp styletext.h
    vwidgetbutton.cpp vwidgetbutton.h
)
