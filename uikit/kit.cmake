# The widget kit: the style engine, the state style-text parser, the kit
# widgets and their screen scaling.
target_sources(client_uikit PRIVATE
    captionfit.cpp captionfit.h
    fontstyle.cpp fontstyle.h
    paddingproperty.cpp paddingproperty.h
    roundedbackground.cpp roundedbackground.h
    screenfollower.cpp screenfollower.h
    sizetemplate.cpp sizetemplate.h
    styleblock.cpp styleblock.h
    styleproperty.cpp styleproperty.h
    stylestateparser.cpp stylestateparser.h
    styletext.cpp styletext.h
    uiscalehelper.cpp uiscalehelper.h
    vcombobox.cpp vcombobox.h
    veditline.cpp veditline.h
    veditplaintext.cpp veditplaintext.h
    vlabel.cpp vlabel.h
    vpushbutton.cpp vpushbutton.h
    vresolutionadapter.h
    vslider.cpp vslider.h
    vwidget.cpp vwidget.h
    vwidgetbutton.cpp vwidgetbutton.h
)
