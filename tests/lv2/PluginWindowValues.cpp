#include "tests/lv2/PluginWindowValues.h"

#include <juce_events/juce_events.h>

#include "processor/QuilloryCorvane.h"

std::vector<ProgramView> viewEachProgramInTurn()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuilloryCorvane processor;

    std::vector<ProgramView> views;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        auto& view = views.emplace_back();
        view.name = processor.getProgramName (program).toStdString();
        for (const auto* parameter : processor.getParameters())
            if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
                view.values[withId->getParameterID().toStdString()] = parameter->getValue();
    }
    return views;
}
